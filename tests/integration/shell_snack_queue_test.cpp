#include "common/snack_queue.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// The snack queue: one message at a time, in the order raised, each for its own duration.
class ShellSnackQueueTest : public QObject {
    Q_OBJECT

private slots:
    void messagesFollowOneAnotherInOrder()
    {
        SnackQueue queue(nullptr);
        QStringList shown;
        connect(&queue, &SnackQueue::currentChanged, this, [&] {
            if (queue.showing())
                shown << queue.text() + '|' + queue.background().name() + '|' +
                             QString::number(queue.durationMs());
        });

        queue.show(SnackMessage{"uno", QColor("#f44336"), 150});
        queue.show(SnackMessage{"dos", QColor("#4caf50"), 100});
        queue.show(SnackMessage{"tres", QColor(), SnackQueue::defaultDurationMs});
        // The first shows at once; the others wait behind it.
        QCOMPARE(queue.text(), QStringLiteral("uno"));
        QCOMPARE(queue.pending(), 2);

        QTRY_COMPARE(shown.size(), 3);
        QCOMPARE(shown, (QStringList{"uno|#f44336|150", "dos|#4caf50|100",
                                     "tres|" + SnackQueue::defaultBackground().name() + "|4000"}));
        queue.dismiss();
        QVERIFY(!queue.showing());
        QCOMPARE(queue.pending(), 0);
    }

    void eachMessageStaysItsOwnDuration()
    {
        SnackQueue queue(nullptr);
        QElapsedTimer clock;
        clock.start();
        queue.show(SnackMessage{"breve", QColor(), 300});
        QTRY_VERIFY(!queue.showing());
        QVERIFY(clock.elapsed() >= 280); // a coarse timer may end 5 % early
    }

    void dismissingShowsTheNextAfterAShortGap()
    {
        SnackQueue queue(nullptr);
        queue.show(SnackMessage{"uno", QColor(), SnackQueue::defaultDurationMs});
        queue.show(SnackMessage{"dos", QColor(), SnackQueue::defaultDurationMs});
        queue.dismiss();
        QVERIFY(!queue.showing()); // the first leaves the screen before the next comes
        QTRY_COMPARE(queue.text(), QStringLiteral("dos"));
        QCOMPARE(queue.durationMs(), SnackQueue::defaultDurationMs);
    }
};

QTEST_GUILESS_MAIN(ShellSnackQueueTest)
#include "shell_snack_queue_test.moc"
