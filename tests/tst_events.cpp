#include <events.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QTest>

class tst_Events : public QObject
{
    Q_OBJECT

private slots:
    void choosesQtsOwnDispatcher();
    void keepsTheUsersChoice_data();
    void keepsTheUsersChoice();
};

// main() made the choice as the program's own main() does, for a user who made none.
void tst_Events::choosesQtsOwnDispatcher()
{
    const QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QVERIFY(dispatcher);
    QVERIFY2(!dispatcher->inherits("QEventDispatcherGlib"), dispatcher->metaObject()->className());
}

void tst_Events::keepsTheUsersChoice_data()
{
    QTest::addColumn<bool>("set");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("chosen");

    QTest::newRow("not set: Qt's own") << false << QByteArray() << QByteArray("1");
    QTest::newRow("set but empty: glib's, as the user asked") << true << QByteArray() << QByteArray();
    QTest::newRow("set to 0: Qt's own, as Qt reads it") << true << QByteArray("0") << QByteArray("0");
    QTest::newRow("set to 1: Qt's own") << true << QByteArray("1") << QByteArray("1");
}

void tst_Events::keepsTheUsersChoice()
{
    QFETCH(bool, set);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, chosen);
#ifdef Q_OS_WIN
    if (set && value.isEmpty())
        QSKIP("Windows keeps no empty environment variable: setting one to nothing removes it");
#endif

    const bool setBefore = qEnvironmentVariableIsSet("QT_NO_GLIB");
    const QByteArray before = qgetenv("QT_NO_GLIB");
    if (set)
        qputenv("QT_NO_GLIB", value);
    else
        qunsetenv("QT_NO_GLIB");

    ChooseEventDispatcher();
    const bool setAfter = qEnvironmentVariableIsSet("QT_NO_GLIB");
    const QByteArray after = qgetenv("QT_NO_GLIB");
    if (setBefore)
        qputenv("QT_NO_GLIB", before);
    else
        qunsetenv("QT_NO_GLIB");

    QVERIFY(setAfter);
    QCOMPARE(after, chosen);
}

int main(int argc, char *argv[])
{
    qunsetenv("QT_NO_GLIB");
    ChooseEventDispatcher();
    QApplication app(argc, argv);
    tst_Events test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_events.moc"
