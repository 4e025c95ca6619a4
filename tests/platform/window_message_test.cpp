/*
 * Checks that PostMessage queues a message as an event for a QObject instead of delivering it at
 * once, that messages posted from the main thread and from a worker come out in the order they
 * were posted, and that AsMessageEvent picks out only message events. It also checks the shared
 * Screen object: built-in cursor numbers map to Qt shapes, a test can register and remove numbered
 * cursors, and the screen cursor reads back as set. The cursor test puts back whatever numbers 1
 * and 2 held, because the table belongs to the whole process.
 */
#include <gtest/gtest.h>
#include <optional>
#include <QScopeGuard>

#include "platform/cursors.h"
#include "platform/window_message.h"

#include <QCoreApplication>
#include <QObject>
#include <QPixmap>
#include <thread>
#include <vector>

namespace {

// Records the fields of each message event and accepts it, so the test can read what arrived and
// in what order. Every other event goes to QObject::event.
class Receiver : public QObject {
public:
    struct Got { unsigned msg; uintptr_t w; intptr_t l; };
    std::vector<Got> got;
    bool event(QEvent* e) override
    {
        // AsMessageEvent gives null for an event that is not a message event, as the QEvent::User
        // check at the end of the test shows.
        if (const TMessageEvent* m = AsMessageEvent(e)) {
            got.push_back({m->Msg, m->WParam, m->LParam});
            return true;
        }
        return QObject::event(e);
    }
};

TEST(WindowMessage, PostedMessagesArriveInOrderFromAnyThread)
{
    EXPECT_EQ(WM_USER, 0x400u);
    EXPECT_EQ(WM_COPYDATA, 0x4Au);
    Receiver r;
    PostMessage(&r, WM_USER + 50, 7, -1);
    // Joining before processEvents queues both posts before either is delivered, so the worker's
    // message must come second.
    std::thread worker([&] { PostMessage(&r, WM_USER + 1, 0, 42); });
    worker.join();
    PostMessage(nullptr, WM_USER, 0, 0); // no target: dropped
    EXPECT_TRUE(r.got.empty());          // posted, not sent
    QCoreApplication::processEvents();
    ASSERT_EQ(r.got.size(), 2u);
    EXPECT_EQ(r.got[0].msg, WM_USER + 50);
    EXPECT_EQ(r.got[0].w, 7u);
    // LParam is signed, so -1 comes back unchanged.
    EXPECT_EQ(r.got[0].l, -1);
    EXPECT_EQ(r.got[1].msg, WM_USER + 1);
    EXPECT_EQ(r.got[1].l, 42);
    QEvent other(QEvent::User);
    EXPECT_EQ(AsMessageEvent(&other), nullptr);
}

TEST(Screen, NumberedCursorTable)
{
    EXPECT_EQ(Screen->PixelsPerInch, 96);
    EXPECT_EQ(Screen->Cursor(crArrow).shape(), Qt::ArrowCursor);
    EXPECT_EQ(Screen->Cursor(crHourGlass).shape(), Qt::WaitCursor);
    EXPECT_EQ(Screen->Cursor(crSizeNWSE).shape(), Qt::SizeFDiagCursor);
    // The table is the process's: what this test registers goes again at its end.
    const std::optional<QCursor> had1 =
        Screen->HasCursor(1) ? std::optional<QCursor>(Screen->Cursor(1)) : std::nullopt;
    const std::optional<QCursor> had2 =
        Screen->HasCursor(2) ? std::optional<QCursor>(Screen->Cursor(2)) : std::nullopt;
    // Runs when the test leaves, even after a failed ASSERT. A number that held a cursor before
    // gets it back, and one that held none is removed again.
    const auto restore = qScopeGuard([&] {
        for (const auto& [n, had] : {std::pair{1, had1}, std::pair{2, had2}}) {
            if (had)
                Screen->SetCursor(n, *had);
            else
                Screen->RemoveCursor(n);
        }
    });
    Screen->RemoveCursor(2);
    EXPECT_EQ(Screen->Cursor(2).shape(), Qt::ArrowCursor); // not registered
    EXPECT_FALSE(Screen->HasCursor(2));

    QPixmap pm(16, 16);
    pm.fill(Qt::black);
    Screen->SetCursor(2, QCursor(pm, 3, 4));
    EXPECT_TRUE(Screen->HasCursor(2));
    EXPECT_EQ(Screen->Cursor(2).shape(), Qt::BitmapCursor);
    EXPECT_EQ(Screen->Cursor(2).hotSpot(), QPoint(3, 4));
    Screen->SetCursor(1, QCursor(Qt::CrossCursor));
    // Cursors reads the same table as Cursor.
    EXPECT_EQ(Screen->Cursors(1).shape(), Qt::CrossCursor);

    Screen->SetScreenCursor(crHourGlass);
    EXPECT_EQ(Screen->ScreenCursor(), crHourGlass);
    // ScreenCursor returns the last value set, whichever it is.
    Screen->SetScreenCursor(crDefault);
    EXPECT_EQ(Screen->ScreenCursor(), crDefault);
}

} // namespace
