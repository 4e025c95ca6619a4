/*
 * Lays out a parent's aligned controls in one sweep over a shrinking free rectangle. Each side's
 * controls are placed at the current free edge, and then that edge moves inward by the control's
 * size. Widths and heights are clamped at zero, so controls that overflow the room leave an empty
 * free area rather than a negative one.
 */
#include "bars/align_rule.h"

#include <QWidget>
#include <algorithm>

void LayOutAligned(const QRect& room, const std::vector<TAlignedControl>& controls)
{
    // Right and bottom exclusive.
    int left = room.x(), top = room.y();
    int right = left + room.width(), bottom = top + room.height();
    const auto place = [](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(x, y, std::max(0, width), std::max(0, height));
    };
    // The passes run in this fixed order whatever the list order, so a Left control listed before
    // a Top one still sits below it; list order only matters within one side.
    for (TAlignSide pass :
         {TAlignSide::Top, TAlignSide::Bottom, TAlignSide::Left, TAlignSide::Right, TAlignSide::Client}) {
        for (const TAlignedControl& c : controls) {
            if (c.Side != pass)
                continue;
            QWidget* w = c.Control;
            switch (pass) {
            case TAlignSide::Top:
                place(w, left, top, right - left, w->height());
                // Clamped so top never passes bottom: in a room 50 high, two Top controls 30 high
                // go at 0 and 30, and top ends at 50 rather than 60. Later Left, Right and Client
                // controls then get height 0.
                top = std::min(top + w->height(), bottom);
                break;
            case TAlignSide::Bottom:
                place(w, left, bottom - w->height(), right - left, w->height());
                bottom = std::max(bottom - w->height(), top);
                break;
            case TAlignSide::Left:
                place(w, left, top, w->width(), bottom - top);
                left = std::min(left + w->width(), right);
                break;
            case TAlignSide::Right:
                place(w, right - w->width(), top, w->width(), bottom - top);
                right = std::max(right - w->width(), left);
                break;
            // Several Client controls each get the same remaining rectangle and overlap.
            case TAlignSide::Client: place(w, left, top, right - left, bottom - top); break;
            }
        }
    }
}
