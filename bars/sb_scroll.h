/*
 * Declares both widgets with their property getters and setters, the OnChange and OnSelect
 * callbacks, and public mouse entry points that the Qt mouse handlers forward to. The scroll bar
 * wants BeginLoading before Kind or AutoSize are set in bulk and Loaded after; getters such as
 * Holding, DrawnPushed and TimerActive expose the hold state.
 */
#pragma once
// Two auto-repeating arrow controls: the transparent scroll bar (two arrow buttons, each shown
// only while the position can move its way) and the scroll button (one arrow or caption
// picture that fires OnSelect while held).
#include "bars/sb_common.h"

#include <QTimer>

class QPainter;
#include <QWidget>

enum TScrollBarKind { sbHorizontal, sbVertical };

class TCustomSBTranspScrollBar : public QWidget {
    Q_OBJECT
public:
    explicit TCustomSBTranspScrollBar(QWidget* parent = nullptr);

    int Min() const { return m_min; }
    int Max() const { return m_max; }
    int Position() const { return m_position; }
    void SetMin(int value);
    void SetMax(int value);
    void SetPosition(int value);
    TScrollBarKind Kind() const { return m_kind; }
    void SetKind(TScrollBarKind value);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value) { InternalSetAutoSize(value); }
    int Frequency() const { return m_frequency; }
    void SetFrequency(int value);
    int Shift() const { return m_shift; }
    void SetShift(int value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);
    TColor Color() const { return m_color; }
    void SetColor(TColor value);
    TSBVersion Version() const { return SideBarVersion(); }

    // While loading, Kind and AutoSize are only stored; Loaded applies them.
    void BeginLoading() { m_loading = true; }
    void Loaded();

    // first is the up or left arrow; the rect is empty when the bar is no longer than twice its
    // shift plus one pixel.
    TRect GetButtonRect(bool first) const;
    // One step of the held button; whether it stepped.
    bool DoPosition();
    // One step; false when the change's handler freed the bar.
    bool StepAlive();
    int ButtonLength() const { return m_buttonLength; }
    bool HeldFirst() const { return m_heldFirst; }
    bool Holding() const { return m_holding; }
    bool DrawnPushed() const { return m_pushed; }
    bool TimerActive() const { return m_timer.isActive(); }
    // What a timer tick does (tests run it without waiting).
    void TimerTick();

    // Called after each change of Position, whether it comes from a setter, a range change or a
    // step.
    TNotifyEvent OnChange;

    // Coordinates are in the bar's own pixels; only the left button starts or ends a hold.
    void MouseDown(Qt::MouseButton button, int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(Qt::MouseButton button, int x, int y);

protected:
    void InternalSetAutoSize(bool value);
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void ApplyAutoSize();
    bool OverHeld(int x, int y) const;
    void DrawButton(QPainter& p, bool first, bool pushed);

    // The setters keep Min <= Position <= Max; SetMin caps Min at Max, and SetMax drags Min down.
    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    TScrollBarKind m_kind = sbVertical;
    bool m_autoSize = true;
    int m_frequency = 100;
    // Pixels left empty at each end of the bar, before the first arrow and after the second.
    int m_shift = 0;
    bool m_transparent = false;
    TColor m_color = clSilver;
    // Set by BeginLoading and cleared by Loaded.
    bool m_loading = false;
    // Arrow length along the bar; it is 16 only until ApplyAutoSize replaces it with a system
    // metric.
    int m_buttonLength = 16;
    QTimer m_timer;
    bool m_holding = false;
    // Which arrow the current or last hold is on; true for the first, which lowers Position.
    bool m_heldFirst = true;
    // True while the held arrow is drawn pushed: a hold is on and the pointer is over that arrow.
    bool m_pushed = false;
    // Last pointer position seen by any mouse handler; TimerTick tests this one.
    QPoint m_mouse;
};

class TSBTranspScrollBar : public TCustomSBTranspScrollBar {
    Q_OBJECT
public:
    using TCustomSBTranspScrollBar::TCustomSBTranspScrollBar;
};

// The order matters: FrameControlOf indexes a nine-entry table by these values and treats every
// value up to dcsbs_ScrollUp as a scroll arrow.
enum TSBScrollButtonStyle {
    dcsbs_ScrollDown,
    dcsbs_ScrollLeft,
    dcsbs_ScrollRight,
    dcsbs_ScrollUp,
    dcsbs_CaptionClose,
    dcsbs_CaptionHelp,
    dcsbs_CaptionMAX,
    dcsbs_CaptionMIN,
    dcsbs_CaptionRestore,
};

class TCustomSBScrollButton : public QWidget {
    Q_OBJECT
public:
    explicit TCustomSBScrollButton(QWidget* parent = nullptr);

    TSBScrollButtonStyle ButtonStyle() const { return m_style; }
    void SetButtonStyle(TSBScrollButtonStyle value);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);
    int Frequency() const { return m_frequency; }
    void SetFrequency(int value);
    TSBVersion Version() const { return SideBarVersion(); }

    bool Pressed() const { return m_pressed; }
    bool TimerActive() const { return m_timer.isActive(); }
    // DrawFrameControl type and state for the style.
    void FrameControlOf(bool pushed, unsigned& type, unsigned& state) const;
    void TimerTick();

    // Fired once at the press, then on each timer tick while the pointer stays inside.
    TNotifyEvent OnSelect;

    void MouseDown(Qt::MouseButton button, int x, int y);
    void MouseMove(int x, int y);
    void MouseUp(Qt::MouseButton button, int x, int y);

protected:
    virtual void DoOnSelect();
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void StopRepeat();

    TSBScrollButtonStyle m_style = dcsbs_ScrollDown;
    bool m_autoSize = true;
    int m_frequency = 100;
    QTimer m_timer;
    // m_pressed means the pointer is inside during a hold, m_captured means a hold is in progress
    // even outside, and m_drawnPushed is how paintEvent draws the face; StopRepeat clears all
    // three.
    bool m_pressed = false;
    bool m_captured = false;
    bool m_drawnPushed = false;
    QPoint m_mouse;
};

class TSBScrollButton : public TCustomSBScrollButton {
    Q_OBJECT
public:
    using TCustomSBScrollButton::TCustomSBScrollButton;
};
