// The property-list fuzzer's starting points: the bundle's own Info and
// Defaults, in XML and in the binary form libplist writes of them, and a
// list with every kind of value; and its stand-in for machines without
// libFuzzer (FuzzSeeds.h).

#include "FuzzSeeds.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <plist/plist.h>
#include <string>

namespace {

using namespace lyre::test;

const char* const kEveryKind = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>appearance</key><string>Caf&#233; &amp; &lt;dark&gt;</string>
	<key>centerNewWindows</key><true/>
	<key>addToItunes</key><integer>-1</integer>
	<key>updateCheckInterval</key><real>-1.5e308</real>
	<key>date</key><date>2001-01-01T00:00:00Z</date>
	<key>data</key><data>AAECAwQ=</data>
	<key>list</key><array><dict><key>a</key><array/></dict><false/><string></string></array>
	<key></key><dict/>
</dict>
</plist>
)";

// Settings no Preferences window writes: intervals past any integer or
// none at all, a last check far in the future, values of the wrong kind.
const char* const kHostileSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>updateCheckInterval</key><real>9.2e18</real>
	<key>automaticallyChecksForUpdates</key><string>always</string>
	<key>lastUpdateCheckDate</key><date>9999-12-31T23:59:59Z</date>
	<key>appearance</key><integer>9223372036854775807</integer>
	<key>centerNewWindows</key><real>nan</real>
	<key>addToItunes</key><date>0001-01-01T00:00:00Z</date>
</dict>
</plist>
)";

const char* const kHostileIntervals[] = {"<integer>9223372036854775807</integer>", "<integer>-9223372036854775808</integer>",
                                         "<real>1e308</real>", "<real>-inf</real>", "<real>4.9e-324</real>",
                                         "<string>1e999</string>", "<string>3599.9999</string>", "<true/>", "<data>AA==</data>"};

Bytes withInterval(const char* value)
{
    const std::string xml = std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>updateCheckInterval</key>)") + value + "</dict></plist>\n";
    return Bytes(xml.begin(), xml.end());
}

Bytes fileBytes(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes binaryOf(const Bytes& xml)
{
    plist_t root = nullptr;
    plist_from_xml(reinterpret_cast<const char*>(xml.data()), std::uint32_t(xml.size()), &root);
    char* binary = nullptr;
    std::uint32_t length = 0;
    if (root)
        plist_to_bin(root, &binary, &length);
    plist_free(root);
    Bytes bytes(binary, binary + length);
    std::free(binary);
    return bytes;
}

std::vector<Bytes> seeds()
{
    std::vector<Bytes> seeds;
    for (const Bytes& xml : {fileBytes(LYRE_RESOURCES "/Info.plist"), fileBytes(LYRE_RESOURCES "/Defaults.plist"),
                             bytesOf(kEveryKind), bytesOf(kHostileSettings)}) {
        seeds.push_back(xml);
        seeds.push_back(binaryOf(xml));
    }
    for (const char* value : kHostileIntervals)
        seeds.push_back(withInterval(value));
    return seeds;
}

// Pieces that steer both readers down their rarer paths: XML markup and
// entities, the binary header and its object markers, and sizes.
std::vector<Bytes> pieces()
{
    std::vector<Bytes> pieces;
    for (const char* piece : {"<dict>", "</dict>", "<array>", "<key>", "<string>", "<data>", "<date>", "<real>",
                              "<integer>", "<true/>", "&#", "&#x", ";", "<!--", "<![CDATA[", "bplist00",
                              "\x0f", "\xd1", "\xa1", "\x5f\x10", "\x13", "\x33", "\x4f\x10", "\xff\xff\xff\xff",
                              "\x00\x00\x00\x00\x00\x00\x00\x00"})
        pieces.push_back(bytesOf(piece));
    return pieces;
}

} // namespace

int main(int argc, char** argv)
{
    return fuzzSeedsMain(argc, argv, seeds(), pieces());
}
