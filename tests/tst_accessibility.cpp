// What screen readers learn of the two windows through Qt's accessibility interfaces, in the
// program's own process: every control that the user can reach with Tab has a name and a role
// that say what it is, and nothing disabled takes the focus.
#include <controlsetup.h>
#include <frmauthor.h>
#include <main.h>

#include <QAccessible>
#include <QAction>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>

#include "testsupport.h"

namespace {

// One of the two windows, made afresh, the main window showing the pictures in directory.
std::unique_ptr<QWidget> MakeWindow(const QString &kind, const ProgramDirectory &directory)
{
    if (kind == QLatin1String("frmAuthor"))
        return std::make_unique<frmAuthor>();
    auto window = std::make_unique<Main>();
    if (!window->loadPictures(directory.path()).isEmpty())
        return nullptr;
    return window;
}

QAccessibleInterface *AccessibleOf(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget);
}

} // namespace

class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    // The controls set up as the program sets them up, before any of them is made.
    void initTestCase() { SetUpControls(); }
    void focusableControlsHaveANameAndARole_data();
    void focusableControlsHaveANameAndARole();
    void everyFocusableControlIsNamedAndEnabled_data();
    void everyFocusableControlIsNamedAndEnabled();
    void resultSaysWhatItHoldsAndIsBusyDuringAPass();
    void aboutIsModalAndItsBackgroundIsNotRead();
};

void tst_Accessibility::focusableControlsHaveANameAndARole_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description"); // empty where any will do

    // The main window shows a first picture of 60 x 20 points, so that a description that did
    // not follow the picture shows.
    QTest::newRow("main window: the first picture, of its picture's size")
        << "Main" << "Picture1" << QAccessible::Graphic << "First picture" << "60 by 20 pixels";
    QTest::newRow("main window: the second picture")
        << "Main" << "Picture2" << QAccessible::Graphic << "Second picture" << "100 by 50 pixels";
    QTest::newRow("main window: Combine") << "Main" << "Command1" << QAccessible::Button << "Combine" << "";
    QTest::newRow("main window: the result, empty, of its first size")
        << "Main" << "Picture3" << QAccessible::Graphic << "Result" << "Empty, 100 by 50 pixels";
    QTest::newRow("About window: the panel")
        << "frmAuthor" << "Picture1" << QAccessible::Pane << "Credits and contacts" << "";
    QTest::newRow("About window: the contacts, by their frame's caption")
        << "frmAuthor" << "Text2" << QAccessible::EditableText << "Contacts" << "";
    QTest::newRow("About window: the credits, by their frame's caption")
        << "frmAuthor" << "Text1" << QAccessible::EditableText << "About the author" << "";
    QTest::newRow("About window: Bye") << "frmAuthor" << "cmdOk" << QAccessible::Button << "Bye " << "";
}

void tst_Accessibility::focusableControlsHaveANameAndARole()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QFETCH(QString, description);
    const ProgramDirectory directory(Pattern({60, 20}, 1), Pattern({100, 50}, 2));
    const std::unique_ptr<QWidget> shown = MakeWindow(window, directory);
    QVERIFY(shown);

    auto *widget = shown->findChild<QWidget *>(control);
    QVERIFY(widget);
    QAccessibleInterface *accessible = AccessibleOf(widget);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    if (!description.isEmpty())
        QCOMPARE(accessible->text(QAccessible::Description), description);
    QVERIFY(accessible->state().focusable);
}

void tst_Accessibility::everyFocusableControlIsNamedAndEnabled_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QStringList>("focusable"); // every control that takes the focus

    QTest::newRow("main window") << "Main" << QStringList{"Picture1", "Picture2", "Command1", "Picture3"};
    QTest::newRow("About window") << "frmAuthor" << QStringList{"Picture1", "Text1", "Text2", "cmdOk"};
}

void tst_Accessibility::everyFocusableControlIsNamedAndEnabled()
{
    QFETCH(QString, window);
    QFETCH(QStringList, focusable);
    const ProgramDirectory directory(Pattern({100, 50}, 1), Pattern({100, 50}, 2));
    const std::unique_ptr<QWidget> shown = MakeWindow(window, directory);
    QVERIFY(shown);
    shown->show();
    QVERIFY(QTest::qWaitForWindowExposed(shown.get()));

    QStringList found;
    for (QWidget *widget : shown->findChildren<QWidget *>()) {
        const QAccessible::State state = AccessibleOf(widget)->state();
        if (!state.focusable)
            continue;
        found << widget->objectName();
        QVERIFY2(!state.disabled, qPrintable(widget->objectName() + QStringLiteral(" is disabled but focusable")));
        QVERIFY2(!AccessibleOf(widget)->text(QAccessible::Name).isEmpty(),
                 qPrintable(widget->objectName() + QStringLiteral(" has no accessible name")));
    }
    found.sort();
    focusable.sort();
    QCOMPARE(found, focusable);
}

// A screen reader hears what the result box holds before, during and after a pass (that the
// pass's end reaches it as an event, tst_screenreader checks on the accessibility bus), and
// Combine, disabled meanwhile, is not said to take the focus.
void tst_Accessibility::resultSaysWhatItHoldsAndIsBusyDuringAPass()
{
    const ProgramDirectory directory(Pattern({100, 50}, 1), Pattern({100, 50}, 2));
    Main window;
    QVERIFY(window.loadPictures(directory.path()).isEmpty());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *result = window.findChild<QWidget *>(QStringLiteral("Picture3"));
    auto *combine = window.findChild<QPushButton *>(QStringLiteral("Command1"));
    QCOMPARE(AccessibleOf(result)->text(QAccessible::Description), QStringLiteral("Empty, 100 by 50 pixels"));
    QVERIFY(!AccessibleOf(result)->state().busy);

    // From inside the pass, where it hands control to the event loop.
    QString descriptionDuringThePass;
    bool busyDuringThePass = false;
    QAccessible::State combineDuringThePass;
    QTimer::singleShot(0, result, [&] {
        descriptionDuringThePass = AccessibleOf(result)->text(QAccessible::Description);
        busyDuringThePass = AccessibleOf(result)->state().busy;
        combineDuringThePass = AccessibleOf(combine)->state();
    });
    QTest::mouseClick(combine, Qt::LeftButton);

    QCOMPARE(descriptionDuringThePass, QStringLiteral("Blending the two pictures, 100 by 50 pixels"));
    QVERIFY(busyDuringThePass);
    QVERIFY(combineDuringThePass.disabled);
    QVERIFY(!combineDuringThePass.focusable);
    QCOMPARE(AccessibleOf(result)->text(QAccessible::Description),
             QStringLiteral("The blend of the two pictures, 100 by 50 pixels"));
    QVERIFY(!AccessibleOf(result)->state().busy);
    QVERIFY(AccessibleOf(combine)->state().focusable);
}

// Opened from the main window's menu, the About window is read as a modal dialog, and its
// panel holds the frames and Bye, not the disabled button beneath them that serves as its
// background.
void tst_Accessibility::aboutIsModalAndItsBackgroundIsNotRead()
{
    Main window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QAccessible::Role role = QAccessible::NoRole;
    bool modal = false;
    QStringList panelHolds;
    WithModalWindowOpen(*window.findChild<QAction *>(QStringLiteral("mnuAuthor")), [&](QDialog &about) {
        role = AccessibleOf(&about)->role();
        modal = AccessibleOf(&about)->state().modal;
        QAccessibleInterface *panel = AccessibleOf(about.findChild<QWidget *>(QStringLiteral("Picture1")));
        for (int i = 0; i < panel->childCount(); ++i)
            panelHolds << panel->child(i)->object()->objectName();
        about.accept();
    });

    QCOMPARE(role, QAccessible::Dialog);
    QVERIFY(modal);
    QCOMPARE(panelHolds, QStringList({"Frame1", "Frame2", "cmdOk"}));
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
