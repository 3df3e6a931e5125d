#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>

// What a screen reader sees of a program, for the tests that check it: a private D-Bus session
// with the accessibility bus (AT-SPI) behind it, and a client that reads and drives programs on
// that bus over AT-SPI, as Orca does.

// A D-Bus session bus of the test's own. Its first request for the accessibility bus starts the
// AT-SPI bus launcher from the session's service files, with the AT-SPI registry behind it; both
// end when the session bus does. The bus stops when this object goes, and also when the test
// process dies without getting that far.
class AccessibilityBus
{
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    // Why the bus could not start; empty once it runs.
    QString errorString() const { return m_errorString; }

    // The session bus's address, for the environment of the programs that use it.
    QString sessionAddress() const { return m_sessionAddress; }

    // Points a program at this session and has Qt publish its accessibility tree there even
    // though no screen reader asked the desktop for it.
    void addTo(QProcessEnvironment &environment) const;

private:
    // The launcher puts the accessibility bus's socket in the runtime directory; one of the
    // bus's own keeps tests that run side by side apart where the test did not choose one.
    std::optional<QTemporaryDir> m_runtimeDirectory;
    QString m_runtimeDirectoryPath;
    QProcess m_daemon;
    QString m_sessionAddress;
    QString m_errorString;
};

// One object of a program's accessibility tree, as AT-SPI addresses it: the program's name on
// the bus and the object's path there.
struct AccessibleObject
{
    QString service;
    QString path;

    bool operator==(const AccessibleObject &) const = default;
};

// The states of an AT-SPI object that the tests ask about, numbered as AT-SPI numbers its state
// bits.
enum class AccessibleState { Busy = 3, Enabled = 8, Focusable = 11, Focused = 12, Modal = 16, Showing = 25, Visible = 30 };

class EventListener;

// A client of the accessibility bus of an AccessibilityBus, reading and driving programs as a
// screen reader does. Each call waits for the program's answer; a call that fails gives an empty
// or false answer and leaves the reason in lastError().
class ScreenReader
{
public:
    explicit ScreenReader(const AccessibilityBus &bus);
    ~ScreenReader();
    ScreenReader(const ScreenReader &) = delete;
    ScreenReader &operator=(const ScreenReader &) = delete;

    // Why the last call failed, or why the reader could not reach the accessibility bus.
    QString lastError() const { return m_lastError; }

    // The root object of the application whose accessible name is name, once it has joined the
    // bus, waiting up to timeout for it.
    std::optional<AccessibleObject> waitForApplication(const QString &name, std::chrono::milliseconds timeout);

    QString name(const AccessibleObject &object);
    QString description(const AccessibleObject &object);
    // The role as AT-SPI names it to screen readers: "push button", "menu item", "frame", ...
    QString roleName(const AccessibleObject &object);
    QList<AccessibleObject> children(const AccessibleObject &object);
    bool hasState(const AccessibleObject &object, AccessibleState state);

    // The first object below root, depth first, that has the role and the name; all objects of
    // the tree are asked, shown or not.
    std::optional<AccessibleObject> find(const AccessibleObject &root, const QString &roleName,
                                         const QString &name);

    // The names of the actions that the object offers, such as "Press" or "SetFocus".
    QStringList actionNames(const AccessibleObject &object);
    // Asks the object to do the named action, as a screen reader's command does; true once the
    // program has accepted it.
    bool doAction(const AccessibleObject &object, const QString &actionName);
    // Tells the programs on the bus, through the registry, that a screen reader listens for the
    // changes of their objects' descriptions, as Orca does, and keeps each that comes from then
    // on. Qt announces that the description of an object has changed, not what it now says.
    bool listenForDescriptionChanges();
    // How many changes of the description of object have come so far.
    int descriptionChanges(const AccessibleObject &object) const;

private:
    // The reply's arguments, or nothing when the call failed, its reason then in lastError().
    std::optional<QVariantList> call(const AccessibleObject &object, const QString &interface, const QString &method,
                                     const QVariantList &arguments = {});
    QVariant property(const AccessibleObject &object, const QString &interface, const QString &name);
    // Where the named action is in the object's list, or nothing when it offers none of that name.
    std::optional<int> actionIndex(const AccessibleObject &object, const QString &actionName);

    QDBusConnection m_bus;
    QString m_lastError;
    std::unique_ptr<EventListener> m_listener;
};
