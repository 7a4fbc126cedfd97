/*
 * Checks PropertyList reading of XML and binary plists into QVariantMaps. Roots other than a
 * dictionary, damaged or random data, and binary strings with a NUL character must give nothing.
 * Bundle must read Info.plist and find resources by name and type. binaryOf uses libplist to turn
 * the XML text into binary form, so both readers are checked against the same content.
 */
#include "core/Bundle.h"
#include "core/PropertyList.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include <random>

using namespace lyre;

namespace {

// Serves as the parsed input, as the source of the binary form, and as the Bundle test's
// Info.plist.
const char* const dictionaryXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
  <key>CFBundleName</key><string>Lyre</string>
  <key>addToItunes</key><true/>
  <key>count</key><integer>7</integer>
  <key>ratio</key><real>0.5</real>
  <key>list</key><array><string>a</string><string>b</string></array>
  <key>nested</key><dict><key>k</key><string>v</string></dict>
</dict></plist>)";

// Parses the XML with libplist, writes it out in binary, copies the bytes into a QByteArray and
// then frees libplist's buffer and tree.
QByteArray binaryOf(const char* xml)
{
    plist_t root = nullptr;
    plist_from_xml(xml, uint32_t(strlen(xml)), &root);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    QByteArray bytes(bin, length);
    free(bin);
    plist_free(root);
    return bytes;
}

} // namespace

TEST(PropertyList, ReadsXmlAndBinaryDictionariesAlike)
{
    for (const QByteArray& bytes : {QByteArray(dictionaryXml), binaryOf(dictionaryXml)}) {
        auto dict = PropertyList::dictionaryFromData(bytes);
        ASSERT_TRUE(dict.has_value());
        EXPECT_EQ(dict->value("CFBundleName").toString(), "Lyre");
        // <true/> must arrive as a Bool, not as a number.
        EXPECT_EQ(dict->value("addToItunes").typeId(), QMetaType::Bool);
        EXPECT_TRUE(dict->value("addToItunes").toBool());
        EXPECT_EQ(dict->value("count").toInt(), 7);
        EXPECT_DOUBLE_EQ(dict->value("ratio").toDouble(), 0.5);
        EXPECT_EQ(dict->value("list").toStringList(), (QStringList{"a", "b"}));
        EXPECT_EQ(dict->value("nested").toMap().value("k").toString(), "v");
    }
}

TEST(PropertyList, GivesNothingForAnythingButADictionary)
{
    const QByteArray arrayRoot = R"(<?xml version="1.0"?><plist version="1.0"><array><string>x</string></array></plist>)";
    EXPECT_FALSE(PropertyList::dictionaryFromData(arrayRoot).has_value());
    EXPECT_FALSE(PropertyList::dictionaryFromData(binaryOf(arrayRoot.constData())).has_value());
    // Empty data, truncated XML and a missing file all give an empty optional.
    EXPECT_FALSE(PropertyList::dictionaryFromData(QByteArray()).has_value());
    EXPECT_FALSE(PropertyList::dictionaryFromData("<?xml version=\"1.0\"?><plist><dict><key>a").has_value());
    EXPECT_FALSE(PropertyList::dictionaryFromFile("/nonexistent/Info.plist").has_value());

    // Fixed seed, so the 200 noise inputs of up to 4095 bytes are the same every run. Odd rounds
    // start with the binary header, so the binary reader tries them.
    std::mt19937 random(42);
    for (int round = 0; round < 200; ++round) {
        QByteArray noise(int(random() % 4096), Qt::Uninitialized);
        for (char& c : noise)
            c = char(random());
        if (round % 2)
            noise.prepend("bplist00"); // make the binary reader try
        EXPECT_FALSE(PropertyList::dictionaryFromData(noise).has_value()) << "round " << round;
    }
}

TEST(PropertyList, RefusesABinaryListWhoseStringOrKeyHoldsANulCharacter)
{
    // Text that is not ASCII is stored as UTF-16: the '@' becomes U+0000.
    // libplist would end the process on reading it: the reader refuses it.
    for (const char* xml : {"<plist><dict><key>k</key><string>\u00e9@b</string></dict></plist>",
                            "<plist><dict><key>\u00e9@b</key><true/></dict></plist>",
                            "<plist><dict><key>k</key><array><dict><key>\u00e9@b</key><true/></dict></array></dict></plist>"}) {
        SCOPED_TRACE(xml);
        // '@' stored as a big-endian UTF-16 unit is the bytes 0x00 0x40. Asserting a single match
        // makes sure the replacement changes only that character.
        const QByteArray at("\x00@", 2);
        QByteArray bytes = binaryOf(xml);
        ASSERT_EQ(bytes.count(at), 1);
        bytes.replace(at, QByteArray(2, '\0'));
        EXPECT_FALSE(PropertyList::dictionaryFromData(bytes).has_value());
    }
}

TEST(Bundle, ReadsItsInfoDictionaryAndFindsResourcesByNameAndType)
{
    QTemporaryDir dir;
    QFile info(dir.filePath("Info.plist"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(dictionaryXml);
    info.close();
    QFile credits(dir.filePath("Credits.rtf"));
    ASSERT_TRUE(credits.open(QIODevice::WriteOnly));
    credits.write("{\\rtf1 hi}");
    credits.close();

    // The resource lookups are rooted at dir: Credits.rtf is found, while the wrong type ("plist")
    // and the absent "Defaults" give empty results.
    Bundle bundle(dir.path());
    EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleName").toString(), "Lyre");
    EXPECT_FALSE(bundle.objectForInfoDictionaryKey("Missing").isValid());
    EXPECT_EQ(bundle.pathForResource("Credits", "rtf"), dir.filePath("Credits.rtf"));
    EXPECT_EQ(bundle.urlForResource("Credits", "rtf").toLocalFile(), dir.filePath("Credits.rtf"));
    EXPECT_TRUE(bundle.pathForResource("Credits", "plist").isEmpty());
    EXPECT_TRUE(bundle.urlForResource("Defaults", "plist").isEmpty());

    // A folder that doesn't exist gives an empty info dictionary.
    Bundle empty(dir.filePath("nowhere"));
    EXPECT_TRUE(empty.infoDictionary().isEmpty());
}

TEST(Bundle, TheMainBundleCarriesTheApplicationsInfo)
{
    // The application's own bundle must report the name Lyre and a non-empty identifier.
    EXPECT_EQ(Bundle::main().objectForInfoDictionaryKey("CFBundleName").toString(), "Lyre");
    EXPECT_FALSE(Bundle::main().objectForInfoDictionaryKey("CFBundleIdentifier").toString().isEmpty());
}
