#include "Records/KeltoCoding.hpp"

#include "OstrelPlatform/TextRepair.hpp"

#include <cmath>
#include <limits>

namespace ostrel {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

std::string text(std::string_view value) {
    return platform::replacingInvalidUtf8(value);
}

ordered_json texts(const std::vector<std::string>& values) {
    ordered_json out = ordered_json::array();
    for (const std::string& value : values) {
        out.push_back(text(value));
    }
    return out;
}

std::string urlText(const Url& url) {
    return text(url.absoluteString());
}

const char* typeName(const json& value) {
    return value.type_name();
}

} // namespace

KeltoDecodingError::KeltoDecodingError(std::string detail)
    : Error("The stored data is damaged or unsupported."), detail_(std::move(detail)) {}

// MARK: - Writing

ordered_json encodeJson(const KeltoStamp& stamp) {
    ordered_json out = ordered_json::object();
    out["device"] = stamp.device;
    out["inode"] = stamp.inode;
    out["mode"] = stamp.mode;
    out["size"] = stamp.size;
    out["flags"] = stamp.flags;
    out["msec"] = stamp.msec;
    out["mnsec"] = stamp.mnsec;
    out["csec"] = stamp.csec;
    out["cnsec"] = stamp.cnsec;
    return out;
}

ordered_json encodeJson(const KeltoTree& tree) {
    ordered_json out = ordered_json::object();
    out["root"] = encodeJson(tree.root);
    out["digest"] = text(tree.digest);
    out["bytes"] = tree.bytes;
    out["protectedData"] = tree.protectedData;
    return out;
}

ordered_json encodeJson(const KeltoRecord& record) {
    ordered_json out = ordered_json::object();
    out["id"] = record.id.string();
    out["operationID"] = record.operationID.string();
    out["originalURL"] = urlText(record.originalURL);
    out["appName"] = text(record.appName);
    out["category"] = rawValue(record.category);
    out["bytes"] = record.bytes;
    out["created"] = record.created.timeIntervalSinceReferenceDate();
    out["state"] = rawValue(record.state);
    out["message"] = text(record.message);
    if (record.trashURL) {
        out["trashURL"] = urlText(*record.trashURL);
    }
    out["stagedURL"] = urlText(record.stagedURL);
    out["originalParent"] = encodeJson(record.originalParent);
    out["tree"] = encodeJson(record.tree);
    return out;
}

ordered_json encodeJson(const KeltoObservedApp& app) {
    ordered_json out = ordered_json::object();
    out["identifier"] = text(app.identifier);
    out["name"] = text(app.name);
    out["url"] = urlText(app.url);
    out["signature"] = text(app.signature);
    out["groups"] = texts(app.groups);
    out["observed"] = app.observed.timeIntervalSinceReferenceDate();
    return out;
}

ordered_json encodeJson(const KeltoObservations& observations) {
    ordered_json out = ordered_json::object();
    out["version"] = observations.version;
    ordered_json apps = ordered_json::array();
    for (const KeltoObservedApp& app : observations.apps) {
        apps.push_back(encodeJson(app));
    }
    out["apps"] = std::move(apps);
    return out;
}

ordered_json encodeJson(const KeltoApplication& application) {
    ordered_json out = ordered_json::object();
    out["url"] = urlText(application.url);
    out["name"] = text(application.name);
    out["identifier"] = text(application.identifier);
    out["version"] = text(application.version);
    out["running"] = application.running;
    out["stamp"] = encodeJson(application.stamp);
    out["infoStamp"] = encodeJson(application.infoStamp);
    if (application.signature) {
        out["signature"] = text(*application.signature);
    }
    out["groups"] = texts(application.groups);
    out["infoRelativePath"] = text(application.infoRelativePath);
    return out;
}

ordered_json encodeJson(const KeltoCandidate& candidate) {
    ordered_json out = ordered_json::object();
    out["id"] = candidate.id.string();
    out["url"] = urlText(candidate.url);
    out["appName"] = text(candidate.appName);
    out["category"] = rawValue(candidate.category);
    out["bytes"] = candidate.bytes;
    out["selectable"] = candidate.selectable;
    out["reason"] = text(candidate.reason);
    if (candidate.owner) {
        out["owner"] = encodeJson(*candidate.owner);
    }
    if (candidate.project) {
        out["project"] = urlText(*candidate.project);
    }
    if (candidate.tree) {
        out["tree"] = encodeJson(*candidate.tree);
    }
    if (candidate.parent) {
        out["parent"] = encodeJson(*candidate.parent);
    }
    if (candidate.projectManifest) {
        out["projectManifest"] = encodeJson(*candidate.projectManifest);
    }
    out["ownership"] = rawValue(candidate.ownership);
    out["dataKind"] = rawValue(candidate.dataKind);
    out["evidence"] = texts(candidate.evidence);
    out["relatedApps"] = texts(candidate.relatedApps);
    out["sizeKnown"] = candidate.sizeKnown;
    out["sizeComplete"] = candidate.sizeComplete;
    if (candidate.orphan) {
        out["orphan"] = encodeJson(*candidate.orphan);
    }
    return out;
}

std::string keltoJsonText(const ordered_json& document) {
    // The texts are well-formed already; replacing rather than throwing keeps that promise for
    // documents built by hand too.
    return document.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

// MARK: - Reading

json keltoParseJson(std::string_view input) {
    try {
        return json::parse(input.begin(), input.end());
    } catch (const json::exception& error) {
        throw KeltoDecodingError(std::string("document: ") + error.what());
    }
}

KeltoJsonObject::KeltoJsonObject(const json& value, std::string context)
    : value_(value), context_(std::move(context)) {
    if (!value_.is_object()) {
        throw KeltoDecodingError(context_ + ": expected an object, found " + typeName(value_));
    }
}

std::string KeltoJsonObject::context(std::string_view key) const {
    std::string out = context_;
    out += '.';
    out += key;
    return out;
}

void KeltoJsonObject::fail(std::string_view key, const std::string& fault) const {
    throw KeltoDecodingError(context(key) + ": " + fault);
}

const json& KeltoJsonObject::required(std::string_view key) const {
    auto found = value_.find(key);
    if (found == value_.end()) {
        fail(key, "missing");
    }
    return *found;
}

const json* KeltoJsonObject::optional(std::string_view key) const {
    auto found = value_.find(key);
    if (found == value_.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::string KeltoJsonObject::string(std::string_view key) const {
    const json& member = required(key);
    if (!member.is_string()) {
        fail(key, std::string("expected a string, found ") + typeName(member));
    }
    return member.get<std::string>();
}

bool KeltoJsonObject::boolean(std::string_view key) const {
    const json& member = required(key);
    if (!member.is_boolean()) {
        fail(key, std::string("expected a boolean, found ") + typeName(member));
    }
    return member.get<bool>();
}

std::int64_t KeltoJsonObject::signed64(std::string_view key) const {
    const json& member = required(key);
    if (member.is_number_unsigned()) {
        auto value = member.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(key, "out of range");
        }
        return static_cast<std::int64_t>(value);
    }
    if (!member.is_number_integer()) {
        fail(key, std::string("expected an integer, found ") + typeName(member));
    }
    return member.get<std::int64_t>();
}

std::uint64_t KeltoJsonObject::unsigned64(std::string_view key) const {
    const json& member = required(key);
    if (!member.is_number_unsigned()) {
        fail(key, member.is_number_integer()
                      ? std::string("out of range")
                      : std::string("expected an unsigned integer, found ") + typeName(member));
    }
    return member.get<std::uint64_t>();
}

std::uint32_t KeltoJsonObject::unsigned32(std::string_view key) const {
    std::uint64_t value = unsigned64(key);
    if (value > std::numeric_limits<std::uint32_t>::max()) {
        fail(key, "out of range");
    }
    return static_cast<std::uint32_t>(value);
}

std::uint16_t KeltoJsonObject::unsigned16(std::string_view key) const {
    std::uint64_t value = unsigned64(key);
    if (value > std::numeric_limits<std::uint16_t>::max()) {
        fail(key, "out of range");
    }
    return static_cast<std::uint16_t>(value);
}

Date KeltoJsonObject::date(std::string_view key) const {
    const json& member = required(key);
    if (!member.is_number()) {
        fail(key, std::string("expected a number, found ") + typeName(member));
    }
    double seconds = member.get<double>();
    if (!std::isfinite(seconds)) {
        fail(key, "out of range");
    }
    return Date::sinceReferenceDate(seconds);
}

Uuid KeltoJsonObject::uuid(std::string_view key) const {
    std::string raw = string(key);
    auto id = Uuid::parse(raw);
    if (!id) {
        fail(key, "not a UUID");
    }
    return *id;
}

namespace {

std::optional<Url> parseFileUrl(const std::string& raw) {
    auto url = Url::parse(raw);
    if (!url || !url->isFile()) {
        return std::nullopt;
    }
    return url;
}

} // namespace

Url KeltoJsonObject::fileUrl(std::string_view key) const {
    auto url = parseFileUrl(string(key));
    if (!url) {
        fail(key, "not a file URL");
    }
    return *url;
}

std::optional<Url> KeltoJsonObject::optionalFileUrl(std::string_view key) const {
    const json* member = optional(key);
    if (member == nullptr) {
        return std::nullopt;
    }
    return fileUrl(key);
}

std::vector<std::string> KeltoJsonObject::strings(std::string_view key) const {
    const json& member = array(key);
    std::vector<std::string> out;
    out.reserve(member.size());
    for (const json& element : member) {
        if (!element.is_string()) {
            fail(key, std::string("expected strings, found ") + typeName(element));
        }
        out.push_back(element.get<std::string>());
    }
    return out;
}

const json& KeltoJsonObject::array(std::string_view key) const {
    const json& member = required(key);
    if (!member.is_array()) {
        fail(key, std::string("expected an array, found ") + typeName(member));
    }
    return member;
}

KeltoStamp decodeStamp(const json& value, const std::string& context) {
    KeltoJsonObject object(value, context);
    KeltoStamp stamp;
    stamp.device = object.unsigned64("device");
    stamp.inode = object.unsigned64("inode");
    stamp.mode = object.unsigned16("mode");
    stamp.size = object.signed64("size");
    stamp.flags = object.unsigned32("flags");
    stamp.msec = object.signed64("msec");
    stamp.mnsec = object.signed64("mnsec");
    stamp.csec = object.signed64("csec");
    stamp.cnsec = object.signed64("cnsec");
    return stamp;
}

KeltoTree decodeTree(const json& value, const std::string& context) {
    KeltoJsonObject object(value, context);
    KeltoTree tree;
    tree.root = decodeStamp(object.required("root"), object.context("root"));
    tree.digest = object.string("digest");
    tree.bytes = object.unsigned64("bytes");
    tree.protectedData = object.boolean("protectedData");
    return tree;
}

KeltoRecord decodeRecord(const json& value, const std::string& context) {
    KeltoJsonObject object(value, context);
    KeltoRecord record;
    record.id = object.uuid("id");
    record.operationID = object.uuid("operationID");
    record.originalURL = object.fileUrl("originalURL");
    record.appName = object.string("appName");
    record.category = object.enumeration<KeltoCategory>("category");
    record.bytes = object.unsigned64("bytes");
    record.created = object.date("created");
    record.state = object.enumeration<KeltoRecordState>("state");
    record.message = object.string("message");
    record.trashURL = object.optionalFileUrl("trashURL");
    record.stagedURL = object.fileUrl("stagedURL");
    record.originalParent = decodeStamp(object.required("originalParent"), object.context("originalParent"));
    record.tree = decodeTree(object.required("tree"), object.context("tree"));
    return record;
}

KeltoObservedApp decodeObservedApp(const json& value, const std::string& context) {
    KeltoJsonObject object(value, context);
    KeltoObservedApp app;
    app.identifier = object.string("identifier");
    app.name = object.string("name");
    app.url = object.fileUrl("url");
    app.signature = object.string("signature");
    app.groups = object.strings("groups");
    app.observed = object.date("observed");
    return app;
}

KeltoObservations decodeObservations(const json& value, const std::string& context) {
    KeltoJsonObject object(value, context);
    KeltoObservations observations;
    observations.version = object.signed64("version");
    const json& apps = object.array("apps");
    observations.apps.reserve(apps.size());
    std::string prefix = object.context("apps");
    for (std::size_t i = 0; i < apps.size(); ++i) {
        observations.apps.push_back(decodeObservedApp(apps[i], prefix + "[" + std::to_string(i) + "]"));
    }
    return observations;
}

KeltoApplication decodeApplication(const json& value, const std::string& context) {
    KeltoJsonObject object(value, context);
    KeltoApplication application;
    application.url = object.fileUrl("url");
    application.name = object.string("name");
    application.identifier = object.string("identifier");
    application.version = object.string("version");
    application.running = object.boolean("running");
    application.stamp = decodeStamp(object.required("stamp"), object.context("stamp"));
    application.infoStamp = decodeStamp(object.required("infoStamp"), object.context("infoStamp"));
    if (object.optional("signature") != nullptr) {
        application.signature = object.string("signature");
    }
    application.groups = object.strings("groups");
    application.infoRelativePath = object.string("infoRelativePath");
    return application;
}

KeltoCandidate decodeCandidate(const json& value, const std::string& context) {
    KeltoJsonObject object(value, context);
    KeltoCandidate candidate;
    candidate.id = object.uuid("id");
    candidate.url = object.fileUrl("url");
    candidate.appName = object.string("appName");
    candidate.category = object.enumeration<KeltoCategory>("category");
    candidate.bytes = object.unsigned64("bytes");
    candidate.selectable = object.boolean("selectable");
    candidate.reason = object.string("reason");
    if (const json* owner = object.optional("owner")) {
        candidate.owner = decodeApplication(*owner, object.context("owner"));
    }
    candidate.project = object.optionalFileUrl("project");
    if (const json* tree = object.optional("tree")) {
        candidate.tree = decodeTree(*tree, object.context("tree"));
    }
    if (const json* parent = object.optional("parent")) {
        candidate.parent = decodeStamp(*parent, object.context("parent"));
    }
    if (const json* manifest = object.optional("projectManifest")) {
        candidate.projectManifest = decodeStamp(*manifest, object.context("projectManifest"));
    }
    candidate.ownership = object.enumeration<KeltoOwnership>("ownership");
    candidate.dataKind = object.enumeration<KeltoDataKind>("dataKind");
    candidate.evidence = object.strings("evidence");
    candidate.relatedApps = object.strings("relatedApps");
    candidate.sizeKnown = object.boolean("sizeKnown");
    candidate.sizeComplete = object.boolean("sizeComplete");
    if (const json* orphan = object.optional("orphan")) {
        candidate.orphan = decodeObservedApp(*orphan, object.context("orphan"));
    }
    return candidate;
}

} // namespace ostrel
