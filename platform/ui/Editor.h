#pragma once
// Edits in progress, as the Mac platform's editors see them. A control bound
// to a value is an Editor while the user changes it and has not yet handed
// the change over; it tells the EditorRegistration of its binding (an object
// controller, which tells the object it serves in turn) when the edit begins
// and when it ends, so that whoever owns the value can ask for the edit to
// be committed before the value is used or goes away.
//
// Threads: main thread only.

namespace lyre {

class Editor {
public:
    virtual ~Editor() = default;
    // Hands the edit in progress over to the bound value and ends it; false
    // when the edit could not be taken and is still in progress.
    virtual bool commitEditing() = 0;
    // Ends the edit in progress without handing it over.
    virtual void discardEditing() = 0;
};

class EditorRegistration {
public:
    virtual ~EditorRegistration() = default;
    virtual void objectDidBeginEditing(Editor& editor) = 0;
    virtual void objectDidEndEditing(Editor& editor) = 0;
};

} // namespace lyre
