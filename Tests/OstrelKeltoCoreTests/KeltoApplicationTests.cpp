// Inspecting application bundles and linked applications.
#include "KeltoInspectFixtures.hpp"
#include "OstrelKeltoCore/KeltoFailure.hpp"
#include "OstrelKeltoCore/KeltoInspection.hpp"
#include "TestSupport/MachOBuilder.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// LocationRule expects this same sentence for each refused place, so the message does not tell
// which part of the rule was broken.
const std::string locationSentence = "System, nested and Kelto’s own app are kept.";

// The available flag has to be set: RunningFromTheActivity shows that a default KeltoActivity
// makes an application count as running, which would spoil the tests that expect it not to run.
KeltoActivity idle() {
    KeltoActivity activity;
    activity.available = true;
    return activity;
}

// Bundles the inputs of one inspection so that a test can change just the one it is about. The
// fields are read when run() is called, so changes made after construction still count. The folder
// is held by reference and must outlive this object.
struct Inspection {
    explicit Inspection(const AppsFolder& folder) : folder(folder) {}

    const AppsFolder& folder;
    FakeSigner signer;
    KeltoActivity activity = idle();
    KeltoInspectReads reads;

    // Asks the signer for its two operations on each call, so one Inspection can inspect several
    // paths in turn.
    KeltoApplication run(const std::string& path) {
        return KeltoInspect::application(Url::file(path), folder.scope, activity, signer.signatureOperation(),
                                         signer.groupsOperation(), reads);
    }
    // Turns the outcome into text so that a table can hold successes and refusals in one column:
    // "inspected" on success, otherwise the message. Only KeltoFailure is caught; another
    // exception type escapes and fails the test.
    std::string failure(const std::string& path) {
        try {
            run(path);
        } catch (const KeltoFailure& failure) {
            return failure.message();
        }
        return "inspected";
    }
};

} // namespace

TEST(KeltoApplication, InspectsABundleBelowARoot) {
    AppsFolder folder;
    std::string bundle = folder.bundle("Tool.app", xmlPlist(toolEntries()));
    Inspection inspection{folder};
    // Out of order, with a duplicate and with one name that breaks the group rule. The result
    // expected below is sorted, holds "a.group" once and drops "bad".
    inspection.signer.groups = {"b.group", "a.group", "a.group", "bad"};

    // The trailing slash must not survive: the url expected next is the one built without it.
    KeltoApplication app = inspection.run(bundle + "/");
    EXPECT_EQ(app.url, Url::file(bundle));
    EXPECT_EQ(app.name, "Tool");
    EXPECT_EQ(app.identifier, "com.example.tool");
    EXPECT_EQ(app.version, "2.1");
    EXPECT_FALSE(app.running);
    // Both stamps are read again after the inspection and must match, so the result describes the
    // folder and the property list as they are on disk.
    EXPECT_EQ(app.stamp, KeltoStamp::read(Url::file(bundle)));
    EXPECT_EQ(app.infoStamp, KeltoStamp::read(Url::file(bundle + "/Contents/Info.plist")));
    EXPECT_EQ(app.signature, "c2lnbmVk");
    EXPECT_EQ(app.groups, (std::vector<std::string>{"a.group", "b.group"}));
    EXPECT_EQ(app.infoRelativePath, "Contents/Info.plist");

    // The last argument makes a flat bundle, with Info.plist directly in the bundle folder instead
    // of in Contents. The binary property list must give the same outcome as the XML one.
    std::string flat = folder.bundle("Flat.app", binaryPlist(toolEntries()), true);
    EXPECT_EQ(inspection.run(flat).infoRelativePath, "Info.plist");
}

// Each bundle made here has a readable property list with a usable identifier, so a refusal can
// only come from where the bundle lies or what it is called.
TEST(KeltoApplication, LocationRule) {
    AppsFolder folder;
    const std::string plist = xmlPlist(toolEntries());
    folder.bundle("Tool.APP", plist);
    folder.bundle("Suite/Deep/Tool.app", plist);
    folder.bundle("Host.app/Contents/Library/Tool.app", plist);
    // The enclosing bundle is spelled with an upper-case extension: nesting is recognized in
    // either letter case, just as "Tool.APP" is accepted as an application.
    folder.bundle("Host.APP/Contents/Library/Other.app", plist);
    folder.bundle("Ostrel Kelto.app", plist);
    // The next three names miss the rule in different ways: an extension that merely begins with
    // "app", no extension, and an extension with no name before it.
    folder.bundle("Tool.apps", plist);
    folder.bundle("Tool", plist);
    folder.bundle(".app", plist);
    folder.dir.write("outside/Tool.app/Contents/Info.plist", plist);
    folder.dir.mkdir("real/Linked.app/Contents");
    folder.dir.write("real/Linked.app/Contents/Info.plist", plist);
    // The two links test different positions. "via" is a linked folder on the way to a bundle,
    // while "Linked.app" is itself a link. Both lead to a bundle outside the root and both are
    // refused, although their own paths lie below it.
    std::filesystem::create_symlink(folder.dir / "real", folder.apps + "/via");
    std::filesystem::create_symlink(folder.dir / "real/Linked.app", folder.apps + "/Linked.app");

    struct Case {
        std::string path;
        bool inspected;
    } cases[] = {
        {folder.apps + "/Tool.APP", true},
        {folder.apps + "/Suite/Deep/Tool.app", true},
        {folder.apps + "/Suite/Deep/../Deep/Tool.app", true}, // standardized first
        {folder.apps, false},
        {folder.apps + "/Host.app/Contents/Library/Tool.app", false},
        {folder.apps + "/Host.APP/Contents/Library/Other.app", false},
        {folder.apps + "/Ostrel Kelto.app", false},
        {folder.apps + "/Tool.apps", false},
        {folder.apps + "/Tool", false},
        {folder.apps + "/.app", false},
        {folder.dir / "outside/Tool.app", false},
        {folder.apps + "/via/Linked.app", false},
        {folder.apps + "/Linked.app", false},
    };
    // A new Inspection for each path keeps signer counts and settings from carrying over between
    // cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Inspection inspection{folder};
        EXPECT_EQ(inspection.failure(c.path), c.inspected ? "inspected" : locationSentence);
    }

    // "/System" is refused under any root, and without roots nothing is inspected.
    KeltoScope everywhere(folder.scope.home, {Url::file("/")}, folder.scope.state, folder.scope.selfApp);
    // The scope keeps home, state and own app but has no roots, so even "Tool.APP", which was
    // accepted above, is refused here.
    KeltoScope none(folder.scope.home, {}, folder.scope.state, folder.scope.selfApp);
    // The first two paths lie below the root "/" and are refused all the same. The location
    // sentence, not the one for a missing item, is expected even where no such bundle exists, so
    // the location must be judged before the item is read.
    for (const auto& [scope, path] :
         {std::pair{everywhere, std::string("/System/Applications/Tool.app")},
          std::pair{everywhere, std::string("/System")}, std::pair{none, folder.apps + "/Tool.APP"}}) {
        SCOPED_TRACE(path);
        FakeSigner signer;
        // Two checks in one: the inner handler compares the message and throws again, so that
        // EXPECT_THROW still sees the exception. Without the second throw it would report that
        // nothing was thrown.
        EXPECT_THROW(
            {
                try {
                    KeltoInspect::application(Url::file(path), scope, idle(), signer.signatureOperation(),
                                              signer.groupsOperation());
                } catch (const KeltoFailure& failure) {
                    EXPECT_EQ(failure.message(), locationSentence);
                    throw;
                }
            },
            KeltoFailure);
    }
}

// Separates the refusals by cause. An identifier that is absent, empty or not text gives one
// sentence, and one that is present but unacceptable gives another. The reserved identifier is
// compared with its letter case, so "com.ostrel.Kelto" passes while "com.ostrel.kelto" does not.
TEST(KeltoApplication, FolderAndIdentifierChecks) {
    AppsFolder folder;
    const std::string noIdentifier =
        "Info.plist has no bundle identifier. Related data cannot be assigned safely.";
    const std::string unsafe = "The bundle identifier is unsafe or reserved. Related data is kept.";
    const std::string folderSentence = "Application folder is unavailable or stored only in the cloud.";
    // A regular file with an application's name: it passes the location rule and is refused later,
    // because it is not a folder.
    folder.dir.write("Applications/File.app", "not a folder");
    struct Case {
        const char* name;
        std::string plist;
        std::string expected;
    } cases[] = {
        {"empty dictionary", "<plist version=\"1.0\"><dict/></plist>", noIdentifier},
        {"no identifier", xmlPlist({{"CFBundleName", "Tool"}}), noIdentifier},
        {"empty identifier", xmlPlist({{"CFBundleIdentifier", ""}}), noIdentifier},
        {"identifier not text",
         "<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><integer>7</integer></dict></plist>",
         noIdentifier},
        {"one label", xmlPlist({{"CFBundleIdentifier", "tool"}}), unsafe},
        {"slash", xmlPlist({{"CFBundleIdentifier", "com.example/../x"}}), unsafe},
        {"our own", xmlPlist({{"CFBundleIdentifier", "com.ostrel.kelto"}}), unsafe},
        {"our own, other case", xmlPlist({{"CFBundleIdentifier", "com.ostrel.Kelto"}}), "inspected"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The running index gives each case its own bundle, so no property list from an earlier
        // case is left in place.
        std::string bundle = folder.bundle("Case" + std::to_string(index++) + ".app", c.plist);
        Inspection inspection{folder};
        EXPECT_EQ(inspection.failure(bundle), c.expected);
        // The signer must not be asked before the identifier has been accepted, hence zero calls
        // for each refused case and exactly one for the accepted one.
        EXPECT_EQ(inspection.signer.signatureCalls, c.expected == "inspected" ? 1 : 0);
    }

    // The remaining checks share this Inspection. Its readStamp is replaced only after the first
    // two, which therefore use the default reads.
    Inspection inspection{folder};
    EXPECT_EQ(inspection.failure(folder.apps + "/File.app"), folderSentence);
    EXPECT_EQ(inspection.failure(folder.apps + "/Missing.app"),
              "This item is no longer available. Analyze again.");

    std::string cloud = folder.bundle("Cloud.app", xmlPlist(toolEntries()));
    // Returns the real stamp and adds the flag for the bundle folder alone. The stamp of its
    // property list stays untouched, so the refusal must come from the folder's own flag.
    inspection.reads.readStamp = [&](const Url& url) {
        KeltoStamp stamp = KeltoStamp::read(url);
        if (url.path() == cloud) {
            stamp.flags |= platform::datalessFlag;
        }
        return stamp;
    };
    EXPECT_EQ(inspection.failure(cloud), folderSentence);
}

TEST(KeltoApplication, GroupsOnlyForSignedBundles) {
    AppsFolder folder;
    std::string bundle = folder.bundle("Tool.app", xmlPlist(toolEntries()));

    Inspection unsigned_{folder};
    // With no signature the group list set on the next line must be ignored. The call count of
    // zero shows that the groups are not even asked for, rather than fetched and then dropped.
    unsigned_.signer.signature.reset();
    unsigned_.signer.groups = {"a.group"};
    KeltoApplication app = unsigned_.run(bundle);
    EXPECT_FALSE(app.signature);
    EXPECT_TRUE(app.groups.empty());
    EXPECT_EQ(unsigned_.signer.groupsCalls, 0);

    Inspection many{folder};
    std::vector<std::string> expected;
    // Seventy names in falling order, from "group.n169" to "group.n100". Adding 100 keeps the
    // numbers at three digits, so text order and number order agree.
    for (int i = 69; i >= 0; --i) {
        many.signer.groups.push_back("group.n" + std::to_string(100 + i));
    }
    // The 64 lowest names, "group.n100" to "group.n163", must remain. That holds only if sorting
    // comes before cutting: cutting the falling list first would have kept "group.n169" to
    // "group.n106".
    for (int i = 0; i < 64; ++i) {
        expected.push_back("group.n" + std::to_string(100 + i));
    }
    EXPECT_EQ(many.run(bundle).groups, expected);
}

// Pins the order of preference: display name before bundle name before file name, and short
// version before bundle version before a dash. An empty display name counts as present, so the
// third case yields an empty name and does not fall back to "My Tool".
TEST(KeltoApplication, NamesAndVersions) {
    AppsFolder folder;
    struct Case {
        PlistEntries extra;
        const char* name;
        const char* version;
    } cases[] = {
        {{{"CFBundleDisplayName", "Shown"},
          {"CFBundleName", "Named"},
          {"CFBundleShortVersionString", "3.0"},
          {"CFBundleVersion", "300"}},
         "Shown",
         "3.0"},
        {{{"CFBundleName", "Named"}, {"CFBundleVersion", "300"}}, "Named", "300"},
        {{{"CFBundleDisplayName", ""}}, "", "—"},
        {{}, "My Tool", "—"},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlistEntries entries = {{"CFBundleIdentifier", "com.example.tool"}};
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        // The index goes into the parent folder, not the bundle name, because the last case
        // expects the name "My Tool" taken from the file name without its extension.
        std::string bundle = folder.bundle("n" + std::to_string(index++) + "/My Tool.app", xmlPlist(entries));
        Inspection inspection{folder};
        KeltoApplication app = inspection.run(bundle);
        EXPECT_EQ(app.name, c.name);
        EXPECT_EQ(app.version, c.version);
    }
}

// Each change happens while the signature is being read, between the first look at the bundle and
// the end of the inspection. Stamps taken only at the start would miss it.
TEST(KeltoApplication, ChangesDuringInspectionAreRefused) {
    AppsFolder folder;
    struct Case {
        const char* name;
        std::function<void(const std::string& bundle)> change;
    } cases[] = {
        {"an entry added to the bundle",
         [](const std::string& bundle) { std::ofstream(bundle + "/new") << "x"; }},
        {"the property list touched",
         [](const std::string& bundle) { touch(bundle + "/Contents/Info.plist"); }},
        {"the property list replaced",
         [&](const std::string& bundle) {
             // The replacement has the same contents, so comparing the text would find no
             // difference. It is written outside the bundle and renamed into place, which makes
             // the path name another file.
             std::string other = folder.dir.write("other.plist", xmlPlist(toolEntries()));
             std::filesystem::rename(other, bundle + "/Contents/Info.plist");
         }},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bundle =
            folder.bundle("Changed" + std::to_string(index++) + ".app", xmlPlist(toolEntries()));
        Inspection inspection{folder};
        // The hook captures the case and the bundle path by reference. Both live until the end of
        // this loop round, and the inspection on the next line is the only one that uses the hook.
        inspection.signer.duringSignature = [&] { c.change(bundle); };
        EXPECT_EQ(inspection.failure(bundle), "The application changed during inspection.");
    }

    std::string gone = folder.bundle("Gone.app", xmlPlist(toolEntries()));
    Inspection inspection{folder};
    // A property list that vanishes gets the sentence for a missing item, not the one for a
    // changed application.
    inspection.signer.duringSignature = [&] { std::filesystem::remove(gone + "/Contents/Info.plist"); };
    EXPECT_EQ(inspection.failure(gone), "This item is no longer available. Analyze again.");
}

TEST(KeltoApplication, RunningFromTheActivity) {
    AppsFolder folder;
    std::string bundle = folder.bundle("Tool.app", xmlPlist(toolEntries()));
    // An unavailable activity counts as running, since nothing shows that the application is idle.
    // Identifiers are matched without regard to letter case. Executables are matched by whole path
    // components: "Tool.appx/Contents/MacOS/Tool" begins with the text of "Tool.app" but belongs
    // to a sibling.
    struct Case {
        const char* name;
        KeltoActivity activity;
        bool running;
    } cases[] = {
        {"idle", idle(), false},
        {"unavailable", KeltoActivity{}, true},
        {"executable inside", KeltoActivity{{bundle + "/Contents/MacOS/Tool"}, {}, {}, true}, true},
        {"identifier in other case", KeltoActivity{{}, {}, {"COM.example.TOOL"}, true}, true},
        {"a sibling's executable", KeltoActivity{{bundle + "x/Contents/MacOS/Tool"}, {}, {}, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inspection inspection{folder};
        inspection.activity = c.activity;
        EXPECT_EQ(inspection.run(bundle).running, c.running);
    }
}

// Bundles whose executables carry real embedded signatures, read by the platform's reader.
TEST(KeltoApplication, ReadsEmbeddedSignaturesAndGroups) {
    namespace macho = ostrel::testing::macho;
    AppsFolder folder;
    // The last field tells whether signature and groups are expected. Only two rows say no: the
    // one whose signed property list differs from the file on disk, and the one signed for another
    // identifier than the property list names.
    struct Case {
        const char* name;
        bool cms;
        std::vector<macho::Hash> hashes;
        bool binaryInfo;
        bool flat;
        bool infoSlotRight;
        std::string signedIdentifier;
        bool reads;
    } cases[] = {
        {"ad hoc SHA-256", false, {macho::Hash::sha256}, false, false, true, "com.example.tool", true},
        {"ad hoc SHA-1 and SHA-256",
         false,
         {macho::Hash::sha1, macho::Hash::sha256},
         false,
         false,
         true,
         "com.example.tool",
         true},
        {"CMS-signed", true, {macho::Hash::sha256}, false, false, true, "com.example.tool", true},
        {"binary Info.plist", false, {macho::Hash::sha256}, true, false, true, "com.example.tool", true},
        {"flat bundle", false, {macho::Hash::sha256}, false, true, true, "com.example.tool", true},
        {"Info.plist slot wrong",
         false,
         {macho::Hash::sha256},
         false,
         false,
         false,
         "com.example.tool",
         false},
        {"other identifier", true, {macho::Hash::sha256}, false, false, true, "com.example.other", false},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlistEntries entries = toolEntries();
        std::string info = c.binaryInfo ? binaryPlist(entries) : xmlPlist(entries);
        macho::SignatureOptions options;
        options.identifier = c.signedIdentifier;
        options.flags = c.cms ? 0x10000 : 0x2;
        options.cms = c.cms;
        options.hashes = c.hashes;
        // One added space changes the bytes that the signature covers but not what the property
        // list says. The inspection still finds the right identifier, and only the comparison with
        // the signed contents can fail.
        options.infoPlist = c.infoSlotRight ? info : info + " ";
        options.entitlements =
            macho::groupEntitlements({"TEAM.group.b", "TEAM.group.a", "TEAM.group.a", "bad"});
        // The image has to be built before the bundle is written, because its signature covers the
        // property list text that goes into the same bundle.
        macho::BuiltImage image = macho::buildImage(options);
        std::string bundle = macho::writeBundle(folder.dir, "Applications/Signed" + std::to_string(index++),
                                                info, image.bytes, "Tool", c.flat);

        // CMS signatures chain to the test's own root.
        const auto& roots = macho::SigningIdentity::testRoots();
        // The scope and activity are those of the other tests, but the operations are the
        // platform's own readers, given the test roots. Signature and groups use the same roots.
        KeltoApplication app = KeltoInspect::application(
            Url::file(bundle), folder.scope, idle(),
            [&](const Url& url, const std::string& id) {
                return KeltoInspect::signatureUnder(url, id, roots);
            },
            [&](const Url& url, const std::string& id) { return KeltoInspect::groupsUnder(url, id, roots); });
        if (c.reads) {
            // With SHA-1 and SHA-256 both present, the strongest of the image's code directory
            // hashes is the one expected.
            EXPECT_EQ(app.signature, macho::base64(image.strongestCdhash()));
            EXPECT_EQ(app.groups, (std::vector<std::string>{"TEAM.group.a", "TEAM.group.b"}));
        } else {
            EXPECT_FALSE(app.signature);
            EXPECT_TRUE(app.groups.empty());
            // Asks the groups reader directly. The empty list above could come from the inspection
            // skipping the groups of an unsigned bundle; this shows that the reader itself also
            // gives none.
            EXPECT_TRUE(KeltoInspect::groupsUnder(Url::file(bundle), "com.example.tool", roots).empty());
        }
    }

    // A bundle without an executable, or whose executable is no Mach-O file, is unsigned.
    std::string plain = folder.bundle("Plain.app", xmlPlist(toolEntries()));
    EXPECT_FALSE(KeltoInspect::signature(Url::file(plain), "com.example.tool"));
    // The bundle gains a shell script where a Mach-O executable would be. Both readers must treat
    // it as unsigned and return empty results instead of throwing.
    folder.dir.write("Applications/Plain.app/Contents/MacOS/Tool", "#!/bin/sh\n");
    EXPECT_FALSE(KeltoInspect::signature(Url::file(plain), "com.example.tool"));
    EXPECT_TRUE(KeltoInspect::groups(Url::file(plain), "com.example.tool").empty());
}

TEST(KeltoAppReference, ReadsASignedTargetThroughItsLink) {
    AppsFolder folder;
    std::string target =
        folder.bundle("Real/Tool.app", xmlPlist({{"CFBundleIdentifier", "com.example.tool"}}));
    std::string link = folder.apps + "/Alias.app";
    std::filesystem::create_symlink(target, link);

    FakeSigner signer;
    signer.groups = {"b.group", "a.group", "a.group"};
    Url signedBundle;
    // Records which bundle the signature is asked for: it must be the link's target, not the link,
    // since the target holds the signed contents.
    auto signature = [&](const Url& bundle, const std::string& identifier) {
        signedBundle = bundle;
        EXPECT_EQ(identifier, "com.example.tool");
        return std::optional<std::string>("c2ln");
    };
    KeltoAppReference reference =
        KeltoInspect::appReference(Url::file(link), signature, signer.groupsOperation());
    EXPECT_EQ(signedBundle, Url::file(target));
    EXPECT_EQ(reference.name, "Alias"); // named after the link when the property list has no name
    EXPECT_EQ(reference.identifier, "com.example.tool");
    EXPECT_EQ(reference.groups, (std::vector<std::string>{"a.group", "b.group"}));

    // This property list carries the name "Tool", which wins over the link's name "Named Alias".
    // The signature lambda is used again, so its identifier check applies to this bundle too.
    std::string named = folder.bundle("Real/Named.app", xmlPlist(toolEntries()));
    std::filesystem::create_symlink(named, folder.apps + "/Named Alias.app");
    EXPECT_EQ(KeltoInspect::appReference(Url::file(folder.apps + "/Named Alias.app"), signature,
                                         signer.groupsOperation())
                  .name,
              "Tool");
}

// Two kinds of refusal: a reference that cannot be established at all is unverified, while one
// that alters while its signature is read is changed. No row expects success.
TEST(KeltoAppReference, RefusesUnverifiedAndChangedTargets) {
    AppsFolder folder;
    const std::string unverified = "Application reference is unavailable or unverified.";
    const std::string changed = "Application reference changed.";
    std::string target = folder.bundle("Real/Tool.app", xmlPlist(toolEntries()));
    // Has the same entries as the target, so when the link is turned to it, only the new
    // destination tells the two apart, not the name or identifier.
    std::string other = folder.bundle("Real/Other.app", xmlPlist(toolEntries()));
    std::string invalid = folder.bundle("Real/Invalid.app", xmlPlist({{"CFBundleIdentifier", "tool"}}));
    std::string empty = folder.bundle("Real/Empty.app", "<plist version=\"1.0\"><dict/></plist>");
    std::string link = folder.apps + "/Alias.app";

    struct Case {
        const char* name;
        std::string entry;
        std::string pointsAt; // empty: no link is made
        bool signs;
        std::function<void()> duringSignature;
        std::string expected;
    } cases[] = {
        {"unsigned target", link, target, false, {}, unverified},
        {"not a link", target, "", true, {}, unverified},
        {"invalid identifier", link, invalid, true, {}, unverified},
        {"empty dictionary", link, empty, true, {}, unverified},
        {"retargeted", link, target, true,
         [&] {
             std::filesystem::remove(link);
             std::filesystem::create_symlink(other, link);
         },
         changed},
        {"target touched", link, target, true, [&] { touch(target); }, changed},
        {"property list touched", link, target, true, [&] { touch(target + "/Contents/Info.plist"); },
         changed},
        {"link remade alike", link, target, true,
         [&] {
             std::filesystem::remove(link);
             std::filesystem::create_symlink(target, link);
         },
         changed},
        {"missing target",
         link,
         folder.apps + "/Real/Missing.app",
         true,
         {},
         "This item is no longer available. Analyze again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the link of the case before, since creating a link over an existing one throws.
        // Where there is none, as in the first round, removal does nothing.
        std::filesystem::remove(link);
        if (!c.pointsAt.empty()) {
            std::filesystem::create_symlink(c.pointsAt, link);
        }
        // Runs the change first and then answers, so the reference is altered after its first
        // reading while the signature itself still succeeds.
        auto signature = [&](const Url&, const std::string&) -> std::optional<std::string> {
            if (c.duringSignature) {
                c.duringSignature();
            }
            return c.signs ? std::optional<std::string>("c2ln") : std::nullopt;
        };
        FakeSigner signer;
        // Stays in place if nothing is thrown. As no row expects "read", a reference that is
        // wrongly accepted shows up as a mismatch.
        std::string message = "read";
        try {
            KeltoInspect::appReference(Url::file(c.entry), signature, signer.groupsOperation());
        } catch (const KeltoFailure& failure) {
            message = failure.message();
        }
        EXPECT_EQ(message, c.expected);
    }
}
