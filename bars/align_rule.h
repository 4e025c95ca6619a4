#pragma once
// The framework's alignment of a parent's controls, which a form's docks (TAlignLayout) and the
// side-bar panels' children (TCustomPanel) follow alike.
#include <QRect>
#include <vector>

class QWidget;

enum class TAlignSide { Top, Bottom, Left, Right, Client };

struct TAlignedControl {
    QWidget* Control;
    TAlignSide Side;
};

// Places controls in room: the top ones first, then bottom, left, right, each taking its share
// off the room that is left, and the client ones in what remains. Top and bottom controls keep
// their height, left and right ones their width; of one side, the first listed lies nearest its
// edge. The room never shrinks past nothing.
void LayOutAligned(const QRect& room, const std::vector<TAlignedControl>& controls);
