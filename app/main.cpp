// The executable's entry: everything else is the application's.

#include "ui/Application.h"

int main(int argc, char** argv)
{
    return lyre::ApplicationMain(argc, argv);
}
