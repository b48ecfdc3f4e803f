// Uses a running application the way a screen reader does: over the accessibility bus (AT-SPI),
// never through the application's own code. Finds the application by name, then runs its steps in
// order, each waiting up to ten seconds for what it looks for:
//
//   dump FILE                         writes the application's tree (role, name, description, actions)
//   expect ROLE NAME                  an element with that role name and name exists
//   describe ROLE NAME TEXT           such an element's description contains TEXT
//   act ROLE NAME ACTION              runs an action of such an element, named as it lists it
//   within ROLE NAME                  the later steps look only inside such an element
//   within application                the later steps look in the whole application again
//   listen EVENT                      asks the application for events of a kind ("object:property-change")
//   heard MEMBER DETAIL               an event signal MEMBER ("PropertyChange") with DETAIL came from
//                                     an element the later steps look in, since the last listen
//
// Exits 0 when every step holds, 1 with the failing step's sentence otherwise.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QTextStream>
#include <QThread>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

namespace {

// The address of an accessible element: the bus name of the process that owns it and the object
// path inside that process. On the wire it is the D-Bus structure (so).
struct Reference {
    QString service;
    QDBusObjectPath path;
};

// One entry of the GetActions reply, the D-Bus structure (sss). The order of the fields is the
// order on the wire.
struct Action {
    QString name;
    QString description;
    QString keys;
};

// Qt D-Bus needs both stream operators before it can register the type, and works out the D-Bus
// signature from this one. Fields must be written and read in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const Reference& reference) {
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Reference& reference) {
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const Action& action) {
    argument.beginStructure();
    argument << action.name << action.description << action.keys;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Action& action) {
    argument.beginStructure();
    argument >> action.name >> action.description >> action.keys;
    argument.endStructure();
    return argument;
}

} // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed here and opened again below.
Q_DECLARE_METATYPE(Reference)
Q_DECLARE_METATYPE(Action)

namespace {

constexpr const char* accessibleInterface = "org.a11y.atspi.Accessible";
constexpr const char* actionInterface = "org.a11y.atspi.Action";

// Thin, blocking calls to the accessibility bus. A failed call turns into an empty value instead
// of an error, because elements may vanish while the tree is walked; the caller then sees no match
// and tries again.
class Probe {
public:
    explicit Probe(QDBusConnection bus) : bus_(std::move(bus)) {}

    // Reads through the standard Properties interface. The reply wraps the value in a
    // QDBusVariant, so it is unwrapped once here; an error gives an invalid QVariant, whose
    // toString() is empty. An unnamed element and one that has gone therefore look alike to
    // name().
    QVariant property(const Reference& node, const char* interface, const char* name) const {
        QDBusInterface properties(node.service, node.path.path(),
                                  QStringLiteral("org.freedesktop.DBus.Properties"), bus_);
        QDBusReply<QDBusVariant> reply =
            properties.call(QStringLiteral("Get"), QString::fromLatin1(interface), QString::fromLatin1(name));
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    QString name(const Reference& node) const {
        return property(node, accessibleInterface, "Name").toString();
    }
    QString description(const Reference& node) const {
        return property(node, accessibleInterface, "Description").toString();
    }
    // The role name comes from a method call, not from a property, so it cannot go through
    // property().
    QString role(const Reference& node) const {
        QDBusInterface accessible(node.service, node.path.path(), QString::fromLatin1(accessibleInterface),
                                  bus_);
        QDBusReply<QString> reply = accessible.call(QStringLiteral("GetRoleName"));
        return reply.isValid() ? reply.value() : QString();
    }
    QList<Reference> children(const Reference& node) const {
        QDBusInterface accessible(node.service, node.path.path(), QString::fromLatin1(accessibleInterface),
                                  bus_);
        QDBusReply<QList<Reference>> reply = accessible.call(QStringLiteral("GetChildren"));
        return reply.isValid() ? reply.value() : QList<Reference>();
    }
    // The position of an action in this list is the index that act() expects, so the list must not
    // be sorted or filtered before an index is taken from it.
    QList<Action> actions(const Reference& node) const {
        QDBusInterface action(node.service, node.path.path(), QString::fromLatin1(actionInterface), bus_);
        QDBusReply<QList<Action>> reply = action.call(QStringLiteral("GetActions"));
        return reply.isValid() ? reply.value() : QList<Action>();
    }
    // True needs both a reply without error and the application's own answer that the action ran.
    bool act(const Reference& node, int index) const {
        QDBusInterface action(node.service, node.path.path(), QString::fromLatin1(actionInterface), bus_);
        QDBusReply<bool> reply = action.call(QStringLiteral("DoAction"), index);
        return reply.isValid() && reply.value();
    }

    // Applications are the direct children of the registry's root element. The name must match
    // exactly, and the first of several with the same name is taken.
    std::optional<Reference> application(const QString& wanted) const {
        const Reference root{QStringLiteral("org.a11y.atspi.Registry"),
                             QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"))};
        for (const Reference& app : children(root)) {
            if (name(app) == wanted) {
                return app;
            }
        }
        return std::nullopt;
    }

    /// The first element in document order that `matches`, not looking below `depth` levels.
    std::optional<Reference> find(const Reference& from, const std::function<bool(const Reference&)>& matches,
                                  int depth = 40) const {
        // The starting element is tested too, so a step can name the very element that an earlier
        // step chose as its scope.
        if (matches(from)) {
            return from;
        }
        // Stops endless descent should the tree lead back into itself. With depth 1 the start and
        // its children are tested, but not its grandchildren.
        if (depth == 0) {
            return std::nullopt;
        }
        for (const Reference& child : children(from)) {
            if (std::optional<Reference> found = find(child, matches, depth - 1)) {
                return found;
            }
        }
        return std::nullopt;
    }

    // Writes one line for each element, indented by two spaces a level, then its children. A
    // button "Save" at level 2 with the action "Press" and no description becomes four spaces and
    // [button] "Save" {Press}. Level sets the indent while depth counts down to the same kind of
    // limit as in find().
    void dump(const Reference& node, QTextStream& out, int level = 0, int depth = 40) const {
        out << QString(level * 2, QLatin1Char(' ')) << '[' << role(node) << "] \"" << name(node) << '"';
        const QString about = description(node);
        if (!about.isEmpty()) {
            out << " — " << about;
        }
        const QList<Action> listed = actions(node);
        if (!listed.isEmpty()) {
            QStringList names;
            for (const Action& action : listed) {
                names << action.name;
            }
            out << " {" << names.join(QStringLiteral(", ")) << '}';
        }
        out << '\n';
        if (depth > 0) {
            for (const Reference& child : children(node)) {
                dump(child, out, level + 1, depth - 1);
            }
        }
    }

private:
    QDBusConnection bus_;
};

/// Tries `step` until it holds or ten seconds pass, taking the events that arrive meanwhile.
bool within(const std::function<bool()>& step) {
    // The step runs at least once, and the deadline is looked at only after a failed try. A slow
    // try is not cut short, so the wait can last longer than ten seconds, and a late success still
    // counts.
    QDeadlineTimer deadline(10000);
    while (!step()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Signals reach the Listener through the event loop. Without this call a step that waits
        // for an event would never see a new one; the sleep after it keeps the loop from flooding
        // the application with calls.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

/// The event signals the application sent: member, detail and the sender's object path.
class Listener final : public QObject {
    Q_OBJECT
public:
    struct Heard {
        QString member;
        QString detail;
        QString path;
    };
    std::vector<Heard> heard;

public slots:
    // The first argument of an AT-SPI event is its detail, such as "accessible-name" for a
    // PropertyChange. The path is kept so that the sender can be looked up in the tree later.
    void signal(const QDBusMessage& message) {
        const QList<QVariant> arguments = message.arguments();
        heard.push_back(
            {message.member(), arguments.isEmpty() ? QString() : arguments[0].toString(), message.path()});
    }
};

// Returns the exit status, so that main can report and leave in one statement.
int fail(const QString& sentence) {
    std::fprintf(stderr, "%s\n", sentence.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Registration has to come before the first reply that carries these types. The lists are
    // types of their own to Qt D-Bus and need their own registration.
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<QList<Reference>>();
    qDBusRegisterMetaType<Action>();
    qDBusRegisterMetaType<QList<Action>>();
    QStringList steps = app.arguments().mid(1);
    if (steps.isEmpty()) {
        return fail(QStringLiteral("usage: atspi-probe APPLICATION [STEP ARGUMENTS]..."));
    }
    const QString wanted = steps.takeFirst();

    // Accessibility traffic runs on a separate bus; the session bus is asked only for its address.
    QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                            QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus());
    QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
    if (!address.isValid()) {
        return fail(QStringLiteral("no accessibility bus: ") + address.error().message());
    }
    const Probe probe(QDBusConnection::connectToBus(address.value(), QStringLiteral("probe")));

    std::optional<Reference> application;
    // The application may still be starting, so its entry in the registry is waited for. The
    // lambda stores the result as it tests it, which makes the dereference below valid.
    if (!within([&] { return (application = probe.application(wanted)).has_value(); })) {
        return fail(QStringLiteral("no application named \"") + wanted +
                    QStringLiteral("\" on the accessibility bus"));
    }
    Reference scope = *application;
    // The same connection name gives back the connection that the probe already uses. Events are
    // registered and received over this one connection.
    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QStringLiteral("probe"));
    Listener listener;
    // Empty service, path and signal name match any sender and any member of this interface.
    // Signals of other event interfaces do not reach the listener.
    bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QString(), &listener,
                SLOT(signal(QDBusMessage)));
    const auto element = [&](const QString& role, const QString& name) {
        // Role and name are captured by value because the returned test outlives this call's
        // arguments. The name is compared first, so the role costs a second bus call only where
        // the name fits.
        return [&probe, role, name](const Reference& node) {
            return probe.name(node) == name && probe.role(node) == role;
        };
    };

    // Steps have no separator: each branch must take exactly its own arguments, or the rest of the
    // line is read out of step. From "expect button Save dump tree.txt" the first branch takes two
    // words and leaves "dump" as the next step.
    while (!steps.isEmpty()) {
        const QString step = steps.takeFirst();
        // mid() stops at the end of the list, so too few arguments give a shorter list, and
        // value() then reads the absent ones as empty strings.
        const auto take = [&steps](int count) {
            QStringList taken = steps.mid(0, count);
            steps = steps.mid(count);
            return taken;
        };
        if (step == QStringLiteral("dump")) {
            QFile file(take(1).value(0));
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                return fail(QStringLiteral("cannot write ") + file.fileName());
            }
            // Declared after the file, so it is destroyed first and flushes its text while the
            // file is still open. The tree is written as it stands now, without a wait.
            QTextStream out(&file);
            probe.dump(scope, out);
        } else if (step == QStringLiteral("expect")) {
            const QStringList args = take(2);
            if (!within(
                    [&] { return probe.find(scope, element(args.value(0), args.value(1))).has_value(); })) {
                return fail(QStringLiteral("no ") + args.value(0) + QStringLiteral(" \"") + args.value(1) +
                            QStringLiteral("\""));
            }
        } else if (step == QStringLiteral("describe")) {
            const QStringList args = take(3);
            // Lives outside the lambda so that the failure sentence can quote the description from
            // the last try.
            QString seen;
            const bool found = within([&] {
                const std::optional<Reference> node =
                    probe.find(scope, element(args.value(0), args.value(1)));
                seen = node ? probe.description(*node) : QString();
                return seen.contains(args.value(2));
            });
            if (!found) {
                return fail(QStringLiteral("the description of ") + args.value(0) + QStringLiteral(" \"") +
                            args.value(1) + QStringLiteral("\" is \"") + seen +
                            QStringLiteral("\", without \"") + args.value(2) + QStringLiteral("\""));
            }
        } else if (step == QStringLiteral("act")) {
            const QStringList args = take(3);
            QStringList listed;
            const bool done = within([&] {
                // The element is looked up again at each try, since the application may have
                // replaced it in the meantime.
                const std::optional<Reference> node =
                    probe.find(scope, element(args.value(0), args.value(1)));
                if (!node) {
                    return false;
                }
                const QList<Action> actions = probe.actions(*node);
                // Without this the failure sentence would repeat the names from all earlier tries.
                listed.clear();
                for (int index = 0; index < actions.size(); ++index) {
                    listed << actions[index].name;
                    if (actions[index].name == args.value(2)) {
                        // A refused action ends this try and is sent again on the next one. The
                        // list of names then stops at the refused action, as later entries were
                        // not read.
                        return probe.act(*node, index);
                    }
                }
                return false;
            });
            if (!done) {
                return fail(QStringLiteral("could not run \"") + args.value(2) + QStringLiteral("\" on ") +
                            args.value(0) + QStringLiteral(" \"") + args.value(1) +
                            QStringLiteral("\" (it lists: ") + listed.join(QStringLiteral(", ")) +
                            QStringLiteral(")"));
            }
        } else if (step == QStringLiteral("listen")) {
            const QStringList args = take(1);
            QDBusInterface registry(QStringLiteral("org.a11y.atspi.Registry"),
                                    QStringLiteral("/org/a11y/atspi/registry"),
                                    QStringLiteral("org.a11y.atspi.Registry"), bus);
            QDBusReply<void> reply =
                registry.call(QStringLiteral("RegisterEvent"), args.value(0), QStringList(), QString());
            if (!reply.isValid()) {
                return fail(QStringLiteral("could not listen for ") + args.value(0) + QStringLiteral(": ") +
                            reply.error().message());
            }
            // The application learns of the listener through the registry's signal.
            QDeadlineTimer settle(500);
            // Pumps events for the full half second, as there is no reply that tells when the
            // application is ready.
            while (!settle.hasExpired()) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            // Drops what came in before and during the settling time, so a later "heard" can be
            // met only by events from here on. The action that causes the event must therefore
            // come after "listen".
            listener.heard.clear();
        } else if (step == QStringLiteral("heard")) {
            const QStringList args = take(2);
            // Searches the current tree for the sender's path, so an event whose element has since
            // left the scope does not count.
            const auto inScope = [&](const QString& path) {
                return probe.find(scope, [&path](const Reference& node) { return node.path.path() == path; })
                    .has_value();
            };
            // Events stay in the list after a match; two "heard" steps in a row can be met by the
            // same one.
            const bool found = within([&] {
                for (const Listener::Heard& event : listener.heard) {
                    // The two string comparisons come first because inScope walks the tree with
                    // several bus calls for each element.
                    if (event.member == args.value(0) && event.detail == args.value(1) &&
                        inScope(event.path)) {
                        return true;
                    }
                }
                return false;
            });
            if (!found) {
                // Lists events from outside the scope as well, so the wanted one can appear here
                // when it came from another part of the application.
                QStringList heard;
                for (const Listener::Heard& event : listener.heard) {
                    heard << event.member + QStringLiteral(" ") + event.detail;
                }
                return fail(QStringLiteral("no ") + args.value(0) + QStringLiteral(" ") + args.value(1) +
                            QStringLiteral(" was heard (heard: ") + heard.join(QStringLiteral(", ")) +
                            QStringLiteral(")"));
            }
        } else if (step == QStringLiteral("within")) {
            // The bare word decides, before any role is read. An element whose role is
            // "application" thus cannot be named here: in "within application Kelto" the last word
            // would be taken as the next step.
            if (steps.value(0) == QStringLiteral("application")) {
                take(1);
                scope = *application;
                continue;
            }
            const QStringList args = take(2);
            std::optional<Reference> found;
            // Searches from the application, not from the present scope, so scopes replace each
            // other and do not nest.
            if (!within([&] {
                    return (found = probe.find(*application, element(args.value(0), args.value(1))))
                        .has_value();
                })) {
                return fail(QStringLiteral("no ") + args.value(0) + QStringLiteral(" \"") + args.value(1) +
                            QStringLiteral("\" to look in"));
            }
            // Later steps keep this reference and do not look the element up again.
            scope = *found;
        } else {
            return fail(QStringLiteral("unknown step ") + step);
        }
    }
    return 0;
}

#include "AtspiProbe.moc"
