/*
 * Checks the JSON form of records, observations, candidates and applications: the exact text, what
 * survives a round trip, and which damaged documents are refused. A value goes through encodeJson
 * and keltoJsonText to text, then through keltoParseJson and a decode function back to a value.
 * The refusal tests take a valid document, change one thing in it and compare the start of the
 * error detail. That detail names the place by its keys, such as "record.tree.root.mode", so
 * renaming a key or a root breaks these tests as well as stored data.
 */
#include "KeltoFixtures.hpp"
#include "Records/KeltoCoding.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace ostrel;
using namespace ostrel::testing;
using nlohmann::json;

namespace {

// Every value is fixed, so two calls give equal records and a test may call it again for
// comparison. The parent and the tree root get different stamps, so mixing them up would be
// noticed.
KeltoRecord sampleRecord() {
    KeltoRecord record;
    // Given in lower case here, while the encoded text has it in upper case. Reading accepts both,
    // writing gives one form.
    record.id = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    record.operationID = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    record.originalURL = Url::file("/home/u/Library/Caches/com.example.sample");
    record.appName = "Sample";
    record.category = KeltoCategory::cache;
    record.bytes = 4096;
    // A quarter can be held exactly by a double, so the text shows 725000000.25 without rounding.
    record.created = Date::sinceReferenceDate(725000000.25);
    record.state = KeltoRecordState::trashed;
    record.message = "Moved to Trash.";
    record.trashURL = Url::file("/home/u/.local/share/Trash/files/com.example.sample");
    // The space in this path is there on purpose: it has to appear as %20 in the stored URL.
    record.stagedURL =
        Url::file("/home/u/Library/Application Support/OstrelKelto/Staging/X/com.example.sample");
    record.originalParent = makeStamp(7);
    record.tree = KeltoTree{makeStamp(8), std::string(64, 'f'), 4096, true};
    return record;
}

// The time has more digits than a double can keep at this size, where neighbouring values lie
// about 0.00000012 apart. The text therefore ends in .1234568, and the test compares with the
// value as stored.
KeltoObservedApp sampleObserved() {
    return KeltoObservedApp{"com.example.sample",
                            "Sample",
                            Url::file("/Applications/Sample.app"),
                            "c2ln",
                            {"group.com.example.sample"},
                            Date::sinceReferenceDate(725000000.123456789)};
}

/// Writes, parses and reads back; the second writing must give the same text.
template <class Value, class Decode> Value roundTrip(const Value& value, Decode decode) {
    // Comparing the two texts needs no equality operator on the type and covers all encoded
    // fields, also those a caller does not check. The name "value" is passed because a default
    // argument cannot be used through a deduced function type.
    std::string text = keltoJsonText(encodeJson(value));
    Value back = decode(keltoParseJson(text), "value");
    EXPECT_EQ(keltoJsonText(encodeJson(back)), text);
    return back;
}

// The general message is the same for all decoding errors, so the place and cause are taken from
// detail(). If nothing is thrown, the answer is "(decoded)", which matches no expected detail and
// makes a missing refusal easy to read. Other exception types are not caught and fail the test.
std::string decodingDetail(const std::function<void()>& run) {
    try {
        run();
    } catch (const KeltoDecodingError& error) {
        EXPECT_STREQ(error.what(), "The stored data is damaged or unsupported.");
        return error.detail();
    }
    return "(decoded)";
}

} // namespace

TEST(KeltoCoding, StampTextHasEveryKeyInOrder) {
    KeltoStamp stamp;
    // The fields are set to the ends of their ranges. A detour through a double would turn the
    // inode 9007199254740993 into 9007199254740992, and a signed type could not hold this device
    // number.
    stamp.device = std::numeric_limits<std::uint64_t>::max();
    stamp.inode = 9'007'199'254'740'993ULL; // beyond a double's exact integers
    stamp.mode = 0xFFFF;
    stamp.size = std::numeric_limits<std::int64_t>::min();
    stamp.flags = 0x40000000;
    stamp.msec = -1;
    stamp.mnsec = 999'999'999;
    stamp.csec = std::numeric_limits<std::int64_t>::max();
    stamp.cnsec = 0;
    std::string text = keltoJsonText(encodeJson(stamp));
    // The whole text is compared, so the order of the keys is part of the check. The mode 0xFFFF
    // appears as 65535 and the flags 0x40000000 as 1073741824, both in decimal.
    EXPECT_EQ(text, "{\"device\":18446744073709551615,\"inode\":9007199254740993,\"mode\":65535,"
                    "\"size\":-9223372036854775808,\"flags\":1073741824,\"msec\":-1,\"mnsec\":999999999,"
                    "\"csec\":9223372036854775807,\"cnsec\":0}");
    EXPECT_EQ(roundTrip(stamp, decodeStamp), stamp);
}

TEST(KeltoCoding, RecordTextAndRoundTrip) {
    KeltoRecord record = sampleRecord();
    std::string text = keltoJsonText(encodeJson(record));
    // The text of a stamp is checked by the test above, so here it is produced by the encoder and
    // put into the expected text.
    std::string stamp7 = keltoJsonText(encodeJson(makeStamp(7)));
    std::string stamp8 = keltoJsonText(encodeJson(makeStamp(8)));
    EXPECT_EQ(text,
              "{\"id\":\"0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D\",\"operationID\":\"11111111-2222-4333-8444-"
              "555555555555\","
              "\"originalURL\":\"file:///home/u/Library/Caches/com.example.sample\",\"appName\":\"Sample\","
              "\"category\":\"cache\",\"bytes\":4096,\"created\":725000000.25,\"state\":\"trashed\","
              "\"message\":\"Moved to "
              "Trash.\",\"trashURL\":\"file:///home/u/.local/share/Trash/files/com.example.sample\","
              "\"stagedURL\":\"file:///home/u/Library/Application%20Support/OstrelKelto/Staging/X/"
              "com.example.sample\","
              "\"originalParent\":" +
                  stamp7 + ",\"tree\":{\"root\":" + stamp8 + ",\"digest\":\"" + std::string(64, 'f') +
                  "\",\"bytes\":4096,\"protectedData\":true}}");
    EXPECT_EQ(roundTrip(record, decodeRecord), record);
}

// An absent location is written by leaving out the key, not as null. Reading accepts both forms.
TEST(KeltoCoding, RecordWithoutTrashLocationLeavesTheKeyOut) {
    KeltoRecord record = sampleRecord();
    record.trashURL.reset();
    record.state = KeltoRecordState::staged;
    auto encoded = encodeJson(record);
    EXPECT_FALSE(encoded.contains("trashURL"));
    KeltoRecord back = roundTrip(record, decodeRecord);
    EXPECT_FALSE(back.trashURL);
    EXPECT_EQ(back, record);

    // A null trash location reads as absent.
    json document = json::parse(keltoJsonText(encoded));
    document["trashURL"] = nullptr;
    EXPECT_FALSE(decodeRecord(document).trashURL);
}

TEST(KeltoCoding, PathsAndTextsThatAreNotUtf8) {
    KeltoRecord record = sampleRecord();
    // Mixes bytes that are not UTF-8 with characters that have a meaning in URLs. Unescaped, the
    // "#" or "?" would end the path early and the "%" would be read as the start of an escape.
    record.originalURL = Url::file("/home/u/caf\xE9 #1%/\xFF\xFE name?");
    // Names and messages are not escaped like paths, so bad bytes are lost for good: each becomes
    // one replacement character. The lone C3 gives one, and the three bytes ED A0 80 give three.
    // That is why the fields are compared one by one here and not as a whole record.
    record.appName = "Bad \xC3 name";
    record.message = "\xED\xA0\x80 surrogate";
    std::string text;
    ASSERT_NO_THROW(text = encodeJson(record).dump()); // even the strict writer accepts it
    EXPECT_EQ(keltoJsonText(encodeJson(record)), text);
    KeltoRecord back = decodeRecord(keltoParseJson(text));
    EXPECT_EQ(back.originalURL, record.originalURL); // path bytes survive exactly
    EXPECT_EQ(back.appName, "Bad \xEF\xBF\xBD name");
    EXPECT_EQ(back.message, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD surrogate");

    KeltoObservedApp app = sampleObserved();
    // The same rule for observed apps: 80 gives one replacement character, and the overlong pair
    // C0 AF gives two.
    app.name = "\x80";
    app.groups = {"\xC0\xAF"};
    std::string appText;
    ASSERT_NO_THROW(appText = encodeJson(app).dump());
    KeltoObservedApp appBack = decodeObservedApp(keltoParseJson(appText));
    EXPECT_EQ(appBack.name, "\xEF\xBF\xBD");
    EXPECT_EQ(appBack.groups, std::vector<std::string>{"\xEF\xBF\xBD\xEF\xBF\xBD"});
}

TEST(KeltoCoding, RecordRefusals) {
    // Parsing the text again gives a plain json value that the cases can edit freely.
    const json valid = json::parse(keltoJsonText(encodeJson(sampleRecord())));
    // Shows that the untouched document is accepted, so a refusal below comes from the one change
    // made by its case.
    ASSERT_NO_THROW(decodeRecord(valid));

    // Type and range are separate refusals. A bytes value of -1 is an integer and thus out of
    // range, while 1.5 is not an integer at all. The value 18446744073709551616.0 is a
    // floating-point number, so it fails by type, and so does an inode of 2.0 although it is
    // whole. Category names are matched with letter case, so "Cache" is unknown. A missing
    // trashURL is not in the list because it may be absent, but one of the wrong type is refused.
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* detail; // the start of the decoding error's detail
    } cases[] = {
        {"id missing", [](json& j) { j.erase("id"); }, "record.id: missing"},
        {"operationID missing", [](json& j) { j.erase("operationID"); }, "record.operationID: missing"},
        {"originalURL missing", [](json& j) { j.erase("originalURL"); }, "record.originalURL: missing"},
        {"appName missing", [](json& j) { j.erase("appName"); }, "record.appName: missing"},
        {"category missing", [](json& j) { j.erase("category"); }, "record.category: missing"},
        {"bytes missing", [](json& j) { j.erase("bytes"); }, "record.bytes: missing"},
        {"created missing", [](json& j) { j.erase("created"); }, "record.created: missing"},
        {"state missing", [](json& j) { j.erase("state"); }, "record.state: missing"},
        {"message missing", [](json& j) { j.erase("message"); }, "record.message: missing"},
        {"stagedURL missing", [](json& j) { j.erase("stagedURL"); }, "record.stagedURL: missing"},
        {"originalParent missing", [](json& j) { j.erase("originalParent"); },
         "record.originalParent: missing"},
        {"tree missing", [](json& j) { j.erase("tree"); }, "record.tree: missing"},
        {"id a number", [](json& j) { j["id"] = 5; }, "record.id: expected a string"},
        {"id not a UUID", [](json& j) { j["id"] = "0A1B2C3D"; }, "record.id: not a UUID"},
        {"originalURL of another scheme", [](json& j) { j["originalURL"] = "https://example.com/x"; },
         "record.originalURL: not a file URL"},
        {"originalURL a bare path", [](json& j) { j["originalURL"] = "/home/u/x"; },
         "record.originalURL: not a file URL"},
        {"originalURL malformed escape", [](json& j) { j["originalURL"] = "file:///a%zz"; },
         "record.originalURL: not a file URL"},
        {"stagedURL an array", [](json& j) { j["stagedURL"] = json::array(); },
         "record.stagedURL: expected a string"},
        {"trashURL a number", [](json& j) { j["trashURL"] = 3; }, "record.trashURL: expected a string"},
        {"appName null", [](json& j) { j["appName"] = nullptr; }, "record.appName: expected a string"},
        {"unknown category", [](json& j) { j["category"] = "Cache"; }, "record.category: unknown value"},
        {"unknown state", [](json& j) { j["state"] = "lost"; }, "record.state: unknown value \"lost\""},
        {"state a number", [](json& j) { j["state"] = 1; }, "record.state: expected a string"},
        {"bytes negative", [](json& j) { j["bytes"] = -1; }, "record.bytes: out of range"},
        {"bytes fractional", [](json& j) { j["bytes"] = 1.5; }, "record.bytes: expected an unsigned integer"},
        {"bytes a text", [](json& j) { j["bytes"] = "1"; }, "record.bytes: expected an unsigned integer"},
        {"bytes beyond 64 bits", [](json& j) { j["bytes"] = 18446744073709551616.0; },
         "record.bytes: expected an unsigned integer"},
        {"created a text", [](json& j) { j["created"] = "2024-01-01"; }, "record.created: expected a number"},
        {"created a boolean", [](json& j) { j["created"] = true; }, "record.created: expected a number"},
        {"message an object", [](json& j) { j["message"] = json::object(); },
         "record.message: expected a string"},
        {"parent not an object", [](json& j) { j["originalParent"] = 1; },
         "record.originalParent: expected an object"},
        {"parent without csec", [](json& j) { j["originalParent"].erase("csec"); },
         "record.originalParent.csec: missing"},
        {"tree without digest", [](json& j) { j["tree"].erase("digest"); }, "record.tree.digest: missing"},
        {"tree without root", [](json& j) { j["tree"].erase("root"); }, "record.tree.root: missing"},
        {"tree without bytes", [](json& j) { j["tree"].erase("bytes"); }, "record.tree.bytes: missing"},
        {"tree without protectedData", [](json& j) { j["tree"].erase("protectedData"); },
         "record.tree.protectedData: missing"},
        {"protectedData a number", [](json& j) { j["tree"]["protectedData"] = 1; },
         "record.tree.protectedData: expected a boolean"},
        {"inode negative", [](json& j) { j["tree"]["root"]["inode"] = -1; },
         "record.tree.root.inode: out of range"},
        {"inode fractional", [](json& j) { j["tree"]["root"]["inode"] = 2.5; },
         "record.tree.root.inode: expected an unsigned integer"},
        {"inode integral but written as a fraction", [](json& j) { j["tree"]["root"]["inode"] = 2.0; },
         "record.tree.root.inode: expected an unsigned integer"},
        {"device negative", [](json& j) { j["tree"]["root"]["device"] = -5; },
         "record.tree.root.device: out of range"},
        {"mode above 65535", [](json& j) { j["tree"]["root"]["mode"] = 65536; },
         "record.tree.root.mode: out of range"},
        {"flags above 32 bits", [](json& j) { j["tree"]["root"]["flags"] = 4294967296ULL; },
         "record.tree.root.flags: out of range"},
        {"size beyond signed 64 bits", [](json& j) { j["tree"]["root"]["size"] = 9223372036854775808ULL; },
         "record.tree.root.size: out of range"},
        {"msec fractional", [](json& j) { j["tree"]["root"]["msec"] = 1.25; },
         "record.tree.root.msec: expected an integer"},
        {"not an object", [](json& j) { j = json::array(); }, "record: expected an object"},
    };
    for (const auto& c : cases) {
        // Works on a copy, so the changes of one case do not reach the next.
        json document = valid;
        c.change(document);
        std::string detail = decodingDetail([&] { decodeRecord(document); });
        // Only the start has to match, which leaves the detail free to add more, such as the value
        // that was not recognised.
        EXPECT_EQ(detail.rfind(c.detail, 0), 0U) << c.name << ": " << detail;
    }
}

TEST(KeltoCoding, UnknownKeysAreIgnoredAtEveryLevel) {
    json document = json::parse(keltoJsonText(encodeJson(sampleRecord())));
    // Extra keys are put at the top, in the tree, in its root stamp and in the parent stamp. They
    // are skipped and not kept, so a record that is read and written again loses them.
    document["future"] = {{"nested", true}};
    document["tree"]["extra"] = 1;
    document["tree"]["root"]["birth"] = 5;
    document["originalParent"]["flags2"] = "x";
    EXPECT_EQ(decodeRecord(document), sampleRecord());
}

TEST(KeltoCoding, ObservationDocument) {
    KeltoObservations observations;
    observations.apps = {sampleObserved(), sampleObserved()};
    // The second app differs in its identifier and has no groups, which shows that the order is
    // kept and that an empty list stays an empty list.
    observations.apps[1].identifier = "com.example.second";
    observations.apps[1].groups.clear();
    std::string text = keltoJsonText(encodeJson(observations));
    // Looks at the start of the text alone: version first, then the first app with its keys in
    // order. The rest is covered by encoding the decoded value again at the end.
    EXPECT_EQ(
        text.rfind("{\"version\":1,\"apps\":[{\"identifier\":\"com.example.sample\",\"name\":\"Sample\","
                   "\"url\":\"file:///Applications/Sample.app\",\"signature\":\"c2ln\","
                   "\"groups\":[\"group.com.example.sample\"],\"observed\":725000000.1234568",
                   0),
        0U)
        << text;
    KeltoObservations back = decodeObservations(keltoParseJson(text));
    EXPECT_EQ(back.version, 1);
    ASSERT_EQ(back.apps.size(), 2U);
    EXPECT_EQ(back.apps[0].observed,
              observations.apps[0].observed); // fractions kept to the double's precision
    EXPECT_EQ(back.apps[0].url, observations.apps[0].url);
    EXPECT_EQ(back.apps[1].identifier, "com.example.second");
    EXPECT_TRUE(back.apps[1].groups.empty());
    EXPECT_EQ(keltoJsonText(encodeJson(back)), text);

    EXPECT_TRUE(decodeObservations(keltoParseJson("{\"version\":1,\"apps\":[]}")).apps.empty());
    // Another version number is decoded without complaint and handed back, so a caller that
    // supports one version has to compare it itself.
    EXPECT_EQ(decodeObservations(keltoParseJson("{\"version\":2,\"apps\":[]}")).version, 2);
}

TEST(KeltoCoding, ObservationRefusals) {
    // Holds one app, so the broken entry that a case appends lands at index 1 and the detail says
    // "apps[1]". Changes to the existing app are reported under "apps[0]".
    const json valid = json::parse(keltoJsonText(encodeJson(KeltoObservations{1, {sampleObserved()}})));
    // The signature is required here and may not be null, unlike that of an application, which can
    // be left out. A wrong item inside groups is reported for the list as a whole, without its
    // index.
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* detail;
    } cases[] = {
        {"version missing", [](json& j) { j.erase("version"); }, "observations.version: missing"},
        {"version a text", [](json& j) { j["version"] = "1"; }, "observations.version: expected an integer"},
        {"version fractional", [](json& j) { j["version"] = 1.5; },
         "observations.version: expected an integer"},
        {"apps missing", [](json& j) { j.erase("apps"); }, "observations.apps: missing"},
        {"apps an object", [](json& j) { j["apps"] = json::object(); },
         "observations.apps: expected an array"},
        {"entry not an object", [](json& j) { j["apps"].push_back(3); },
         "observations.apps[1]: expected an object"},
        {"groups missing", [](json& j) { j["apps"][0].erase("groups"); },
         "observations.apps[0].groups: missing"},
        {"groups holding a number", [](json& j) { j["apps"][0]["groups"].push_back(1); },
         "observations.apps[0].groups: expected strings"},
        {"identifier missing", [](json& j) { j["apps"][0].erase("identifier"); },
         "observations.apps[0].identifier: missing"},
        {"name missing", [](json& j) { j["apps"][0].erase("name"); }, "observations.apps[0].name: missing"},
        {"url missing", [](json& j) { j["apps"][0].erase("url"); }, "observations.apps[0].url: missing"},
        {"url not a file URL", [](json& j) { j["apps"][0]["url"] = "Sample.app"; },
         "observations.apps[0].url: not a file URL"},
        {"signature missing", [](json& j) { j["apps"][0].erase("signature"); },
         "observations.apps[0].signature: missing"},
        {"signature null", [](json& j) { j["apps"][0]["signature"] = nullptr; },
         "observations.apps[0].signature: expected a string"},
        {"observed missing", [](json& j) { j["apps"][0].erase("observed"); },
         "observations.apps[0].observed: missing"},
        {"observed a text", [](json& j) { j["apps"][0]["observed"] = "today"; },
         "observations.apps[0].observed: expected a number"},
    };
    for (const auto& c : cases) {
        json document = valid;
        c.change(document);
        std::string detail = decodingDetail([&] { decodeObservations(document); });
        EXPECT_EQ(detail.rfind(c.detail, 0), 0U) << c.name << ": " << detail;
    }
}

TEST(KeltoCoding, DocumentsThatAreNotJson) {
    // In turn: empty text, an object that is not closed, text after the end, a raw byte that is
    // not UTF-8, a number too large for a double, and a cut-off literal. The parser is strict
    // about bad bytes, while the writer replaces them beforehand, so written text can be read
    // again.
    for (std::string_view text : {"", "{", "{\"a\":1} x", "{\"a\":\"\xFF\"}", "[1e99999]", "nul"}) {
        std::string detail = decodingDetail([&] { keltoParseJson(text); });
        // These errors arise before any type is known, so they start with "document" and not with
        // the name of a record or field.
        EXPECT_EQ(detail.rfind("document: ", 0), 0U) << text;
    }
}

TEST(KeltoCoding, CandidateAndApplicationRoundTrip) {
    // Fills the optional parts as well, so that each has to survive the way to text and back. The
    // bare candidate below covers the opposite end.
    KeltoCandidate full = makeCandidate("/home/u/Library/Application Support/Sample");
    full.owner = makeApplication();
    full.project = Url::file("/home/u/Projects/site");
    full.projectManifest = makeStamp(300, S_IFREG | 0644);
    full.dataKind = KeltoDataKind::personal;
    full.evidence = {"Exact bundle identifier", "Signed by the same team"};
    full.relatedApps = {"Sample Helper"};
    full.sizeKnown = true;
    full.sizeComplete = true;
    full.bytes = 123;
    full.orphan = sampleObserved();

    // Compares the fields that matter most one by one. Fields not named here, such as the size
    // flags, are covered by the comparison of the two texts in roundTrip.
    auto check = [](const KeltoCandidate& item) {
        KeltoCandidate back = roundTrip(item, decodeCandidate);
        EXPECT_EQ(back.id, item.id);
        EXPECT_EQ(back.url, item.url);
        EXPECT_EQ(back.tree, item.tree);
        EXPECT_EQ(back.parent, item.parent);
        EXPECT_EQ(back.projectManifest, item.projectManifest);
        EXPECT_EQ(back.project, item.project);
        EXPECT_EQ(back.owner.has_value(), item.owner.has_value());
        // The owner is looked into only when there is one, since the same check also runs on the
        // bare candidate. The relative path is compared separately from matchesSelection.
        if (item.owner) {
            EXPECT_TRUE(back.owner->matchesSelection(*item.owner));
            EXPECT_EQ(back.owner->infoRelativePath, item.owner->infoRelativePath);
        }
        EXPECT_EQ(back.orphan.has_value(), item.orphan.has_value());
        EXPECT_EQ(back.dataKind, item.dataKind);
        EXPECT_EQ(back.evidence, item.evidence);
    };
    check(full);

    KeltoCandidate bare;
    bare.id = Uuid::random();
    bare.url = Url::file("/x");
    auto encoded = encodeJson(bare);
    // Parts that are not set must be missing from the object and not written as null.
    for (const char* key : {"owner", "project", "tree", "parent", "projectManifest", "orphan"}) {
        EXPECT_FALSE(encoded.contains(key)) << key;
    }
    check(bare);

    KeltoApplication unsignedApp = makeApplication();
    unsignedApp.signature.reset();
    // A different relative path than the one set by the fixture shows that the value is read from
    // the text and not filled in with a default.
    unsignedApp.infoRelativePath = "Info.plist";
    EXPECT_FALSE(encodeJson(unsignedApp).contains("signature"));
    KeltoApplication back = roundTrip(unsignedApp, decodeApplication);
    EXPECT_FALSE(back.signature);
    EXPECT_EQ(back.infoRelativePath, "Info.plist");

    json document = json::parse(keltoJsonText(encodeJson(full)));
    // Breaks a field three levels down. Each decoder adds its own key to the path, so the detail
    // leads from the candidate through owner and stamp to the missing mode.
    document["owner"]["stamp"].erase("mode");
    EXPECT_EQ(decodingDetail([&] { decodeCandidate(document); }), "candidate.owner.stamp.mode: missing");
}
