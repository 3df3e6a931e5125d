#include <mixcolors.h>

#include <QTest>

#include "evenrounding.h"

// Colour words are written here as they are usually read, in hexadecimal; the cast gives the
// signed word that the program works with, so 0xFFFFFFFF is the invalid colour -1.
static ColourWord Word(quint32 hex)
{
    return static_cast<ColourWord>(hex);
}

class tst_MixColors : public QObject
{
    Q_OBJECT

private slots:
    void mixesPairs_data();
    void mixesPairs();
    void everyChannelPairRoundsHalvesToEven();
};

void tst_MixColors::mixesPairs_data()
{
    QTest::addColumn<quint32>("first");
    QTest::addColumn<quint32>("second");
    QTest::addColumn<quint32>("mixed");

    QTest::newRow("same colour twice") << 0x00123456u << 0x00123456u << 0x00123456u;
    QTest::newRow("red and blue make purple") << 0x000000FFu << 0x00FF0000u << 0x00800080u;
    QTest::newRow("white and black make grey") << 0x00FFFFFFu << 0x00000000u << 0x00808080u;
    QTest::newRow("red 0 and 1 give 0") << 0x00000000u << 0x00000001u << 0x00000000u;
    QTest::newRow("red 1 and 2 give 2") << 0x00000001u << 0x00000002u << 0x00000002u;
    QTest::newRow("green 2 and 3 give 2") << 0x00000200u << 0x00000300u << 0x00000200u;
    QTest::newRow("blue 254 and 255 give 254") << 0x00FE0000u << 0x00FF0000u << 0x00FE0000u;
    QTest::newRow("255 and 255 give 255 in every channel") << 0x00FFFFFFu << 0x00FFFFFFu << 0x00FFFFFFu;
    QTest::newRow("200 and 100 give 150") << 0x00C8C8C8u << 0x00646464u << 0x00969696u;
    QTest::newRow("channels average apart") << 0x00102030u << 0x00302010u << 0x00202020u;
    QTest::newRow("invalid and white count as black and white") << 0xFFFFFFFFu << 0x00FFFFFFu << 0x00808080u;
    QTest::newRow("white and invalid, the other way round") << 0x00FFFFFFu << 0xFFFFFFFFu << 0x00808080u;
    QTest::newRow("two invalid colours give black") << 0xFFFFFFFFu << 0xFFFFFFFFu << 0x00000000u;
    QTest::newRow("top byte set gives red alone") << 0x01000080u << 0x01000080u << 0x00000080u;
    QTest::newRow("top byte set drops green and blue") << 0x01FFFFFFu << 0x00000000u << 0x00000080u;
    QTest::newRow("largest positive word gives red alone") << 0x7FFFFFFFu << 0x7FFFFFFFu << 0x000000FFu;
    QTest::newRow("most negative word counts as black") << 0x80000000u << 0x00FFFFFFu << 0x00808080u;
    QTest::newRow("negative word with zero red counts as black") << 0xFFFFFF00u << 0x00FFFFFFu << 0x00808080u;
    QTest::newRow("negative word with high bits counts as black") << 0xFF00FF80u << 0x00FFFFFFu << 0x00808080u;
}

void tst_MixColors::mixesPairs()
{
    QFETCH(quint32, first);
    QFETCH(quint32, second);
    QFETCH(quint32, mixed);

    QCOMPARE(quint32(MixColors(Word(first), Word(second))), mixed);
}

// Every pair of channel values (a, b), in every channel at once: red and blue take a from the
// first colour, green takes it from the second, so each channel is mixed in both orders.
void tst_MixColors::everyChannelPairRoundsHalvesToEven()
{
    for (int a = 0; a <= 255; ++a) {
        for (int b = 0; b <= 255; ++b) {
            const ColourWord first = a | b << 8 | a << 16;
            const ColourWord second = b | a << 8 | b << 16;
            const int average = EvenRoundedAverage(a, b);
            const ColourWord expected = average | average << 8 | average << 16;
            const ColourWord actual = MixColors(first, second);
            if (actual != expected) {
                QFAIL(qPrintable(QStringLiteral("channels %1 and %2: mixed to %3, expected %4")
                                     .arg(a)
                                     .arg(b)
                                     .arg(quint32(actual), 8, 16, QLatin1Char('0'))
                                     .arg(quint32(expected), 8, 16, QLatin1Char('0'))));
            }
        }
    }
}

QTEST_APPLESS_MAIN(tst_MixColors)
#include "tst_mixcolors.moc"
