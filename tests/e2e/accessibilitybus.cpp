#include "accessibilitybus.h"

#include "commands.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QTest>

namespace {

constexpr int StartTimeoutMs = 10'000;
// A program in the middle of a blend pass answers between two points, so answers come quickly
// even then; a loaded machine may still be slow.
constexpr int CallTimeoutMs = 10'000;

// What AT-SPI calls its objects' interfaces.
const QString AccessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString ActionInterface = QStringLiteral("org.a11y.atspi.Action");

// The registry lists the applications on the bus as the children of its root.
const AccessibleObject Desktop{QStringLiteral("org.a11y.atspi.Registry"),
                               QStringLiteral("/org/a11y/atspi/accessible/root")};

QString UniqueConnectionName(const char *kind)
{
    static int made = 0;
    return QStringLiteral("screenreader-%1-%2").arg(QLatin1String(kind)).arg(++made);
}

// Reads AT-SPI's list of object references, a(so).
QList<AccessibleObject> ObjectsFrom(const QDBusArgument &argument)
{
    QList<AccessibleObject> objects;
    argument.beginArray();
    while (!argument.atEnd()) {
        AccessibleObject object;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> object.service >> path;
        argument.endStructure();
        object.path = path.path();
        objects.append(object);
    }
    argument.endArray();
    return objects;
}

} // namespace

// Counts the description changes that programs announce on the bus, by the object's path.
class EventListener : public QObject
{
    Q_OBJECT

public:
    QHash<QString, int> changes;

public slots:
    // AT-SPI's PropertyChange signal, sent from the object that changed, names the property first.
    void onPropertyChange(const QDBusMessage &message)
    {
        if (message.arguments().value(0).toString() == QLatin1String("accessible-description"))
            ++changes[message.path()];
    }
};

AccessibilityBus::AccessibilityBus()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    m_runtimeDirectoryPath = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    if (m_runtimeDirectoryPath.isEmpty()) {
        m_runtimeDirectory.emplace();
        if (!m_runtimeDirectory->isValid()) {
            m_errorString = QStringLiteral("cannot make a runtime directory");
            return;
        }
        m_runtimeDirectoryPath = m_runtimeDirectory->path();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDirectoryPath);
    }

    m_daemon.setProcessEnvironment(environment);
    // The daemon's log of the services it starts would only crowd the test's output.
    m_daemon.setStandardErrorFile(QProcess::nullDevice());
    // The bus must not outlive a test that dies before it can stop it.
    EndWithTheTest(m_daemon);
    // The daemon writes its address and a newline on standard output once it accepts connections.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(StartTimeoutMs)) {
        m_errorString = QStringLiteral("cannot run dbus-daemon: %1 (is the package dbus-daemon installed?)")
                            .arg(m_daemon.errorString());
        return;
    }
    const QDeadlineTimer deadline(StartTimeoutMs);
    QByteArray address;
    while (!address.endsWith('\n')) {
        if (deadline.hasExpired() || !m_daemon.waitForReadyRead(int(deadline.remainingTime()))) {
            m_errorString = QStringLiteral("dbus-daemon did not report its address in time");
            return;
        }
        address += m_daemon.readAllStandardOutput();
    }
    m_sessionAddress = QString::fromUtf8(address.trimmed());
}

AccessibilityBus::~AccessibilityBus()
{
    StopProcess(m_daemon, StartTimeoutMs);
}

void AccessibilityBus::addTo(QProcessEnvironment &environment) const
{
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_sessionAddress);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDirectoryPath);
    // Otherwise Qt publishes its tree only once the desktop says that a screen reader runs.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    // An accessibility bus of the desktop's that the test runs in must not be found instead.
    environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
}

ScreenReader::ScreenReader(const AccessibilityBus &bus)
    : m_bus(QString())
{
    // A screen reader asks the session for the accessibility bus's address, which starts that bus.
    const QString sessionName = UniqueConnectionName("session");
    QDBusConnection session = QDBusConnection::connectToBus(bus.sessionAddress(), sessionName);
    const QDBusMessage reply = session.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, StartTimeoutMs);
    QDBusConnection::disconnectFromBus(sessionName);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_lastError = QStringLiteral("cannot find the accessibility bus: %1").arg(reply.errorMessage());
        return;
    }
    m_bus = QDBusConnection::connectToBus(reply.arguments().value(0).toString(), UniqueConnectionName("atspi"));
    if (!m_bus.isConnected())
        m_lastError = QStringLiteral("cannot connect to the accessibility bus: %1").arg(m_bus.lastError().message());
}

ScreenReader::~ScreenReader()
{
    QDBusConnection::disconnectFromBus(m_bus.name());
}

std::optional<AccessibleObject> ScreenReader::waitForApplication(const QString &name,
                                                                 std::chrono::milliseconds timeout)
{
    std::optional<AccessibleObject> joined;
    const bool found = QTest::qWaitFor(
        [&] {
            // An application that is just starting may not yet answer for its name.
            for (const AccessibleObject &application : children(Desktop)) {
                if (this->name(application) == name) {
                    joined = application;
                    return true;
                }
            }
            return false;
        },
        int(timeout.count()));
    if (!found)
        m_lastError = QStringLiteral("no application named \"%1\" joined the accessibility bus").arg(name);
    return joined;
}

std::optional<QVariantList> ScreenReader::call(const AccessibleObject &object, const QString &interface,
                                               const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        m_lastError = QStringLiteral("%1 of %2 %3: %4").arg(method, object.service, object.path, reply.errorMessage());
        return std::nullopt;
    }
    return reply.arguments();
}

QVariant ScreenReader::property(const AccessibleObject &object, const QString &interface, const QString &name)
{
    const auto reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                            {interface, name});
    return reply ? reply->value(0).value<QDBusVariant>().variant() : QVariant();
}

QString ScreenReader::name(const AccessibleObject &object)
{
    return property(object, AccessibleInterface, QStringLiteral("Name")).toString();
}

QString ScreenReader::description(const AccessibleObject &object)
{
    return property(object, AccessibleInterface, QStringLiteral("Description")).toString();
}

QString ScreenReader::roleName(const AccessibleObject &object)
{
    const auto reply = call(object, AccessibleInterface, QStringLiteral("GetRoleName"));
    return reply ? reply->value(0).toString() : QString();
}

QList<AccessibleObject> ScreenReader::children(const AccessibleObject &object)
{
    const auto reply = call(object, AccessibleInterface, QStringLiteral("GetChildren"));
    return reply ? ObjectsFrom(reply->value(0).value<QDBusArgument>()) : QList<AccessibleObject>();
}

bool ScreenReader::hasState(const AccessibleObject &object, AccessibleState state)
{
    const auto reply = call(object, AccessibleInterface, QStringLiteral("GetState"));
    if (!reply)
        return false;
    // The states come as a bit set in two 32-bit words, the lower bits first.
    QList<uint> words;
    reply->value(0).value<QDBusArgument>() >> words;
    const int bit = int(state);
    return words.size() > bit / 32 && (words.at(bit / 32) >> (bit % 32) & 1u) != 0;
}

std::optional<AccessibleObject> ScreenReader::find(const AccessibleObject &root, const QString &roleName,
                                                   const QString &name)
{
    for (const AccessibleObject &child : children(root)) {
        if (this->roleName(child) == roleName && this->name(child) == name)
            return child;
        if (auto below = find(child, roleName, name))
            return below;
    }
    return std::nullopt;
}

QStringList ScreenReader::actionNames(const AccessibleObject &object)
{
    const auto reply = call(object, ActionInterface, QStringLiteral("GetActions"));
    if (!reply)
        return {};
    // Each action comes as its name, its description and its key binding.
    QStringList names;
    const QDBusArgument actions = reply->value(0).value<QDBusArgument>();
    actions.beginArray();
    while (!actions.atEnd()) {
        QString name, description, keyBinding;
        actions.beginStructure();
        actions >> name >> description >> keyBinding;
        actions.endStructure();
        names.append(name);
    }
    actions.endArray();
    return names;
}

std::optional<int> ScreenReader::actionIndex(const AccessibleObject &object, const QString &actionName)
{
    const qsizetype index = actionNames(object).indexOf(actionName);
    if (index < 0) {
        m_lastError = QStringLiteral("%1 %2 offers no action \"%3\"").arg(object.service, object.path, actionName);
        return std::nullopt;
    }
    return int(index);
}

bool ScreenReader::doAction(const AccessibleObject &object, const QString &actionName)
{
    const std::optional<int> index = actionIndex(object, actionName);
    if (!index)
        return false;
    const auto reply = call(object, ActionInterface, QStringLiteral("DoAction"), {*index});
    return reply && reply->value(0).toBool();
}

bool ScreenReader::listenForDescriptionChanges()
{
    m_listener = std::make_unique<EventListener>();
    if (!m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                       QStringLiteral("PropertyChange"), m_listener.get(), SLOT(onPropertyChange(QDBusMessage)))) {
        m_lastError = QStringLiteral("cannot listen for events: %1").arg(m_bus.lastError().message());
        return false;
    }
    // The registry tells every program on the bus of the listener, and Qt's bridge then sends
    // the events that a listener wants, and only those.
    return call({QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry")},
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"),
                {QStringLiteral("object:property-change:accessible-description"), QStringList(), QString()})
        .has_value();
}

int ScreenReader::descriptionChanges(const AccessibleObject &object) const
{
    return m_listener ? m_listener->changes.value(object.path) : 0;
}

#include "accessibilitybus.moc"
