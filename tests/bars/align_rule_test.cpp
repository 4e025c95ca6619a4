// The framework's alignment of a parent's controls, as a form's docks (TAlignLayout) and the
// side-bar panels' children (TCustomPanel) follow it: both give the same places, also when the
// controls ask for more room than there is.
#include <gtest/gtest.h>
#include <QWidget>
#include <vector>
#include "bars/align_rule.h"
#include "bars/dock.h"
#include "bars/sb_panels.h"

namespace {

struct AlignCase {
    const char* what;
    struct Control {
        TAlignSide side;
        QSize size;
        QRect want; // in a 100 x 50 room at (0, 0)
    };
    std::vector<Control> controls;
};

const std::vector<AlignCase>& AlignCases()
{
    using S = TAlignSide;
    static const std::vector<AlignCase> cases = {
        {"every side once",
         {{S::Top, {5, 10}, {0, 0, 100, 10}},
          {S::Bottom, {5, 5}, {0, 45, 100, 5}},
          {S::Left, {20, 5}, {0, 10, 20, 35}},
          {S::Right, {15, 5}, {85, 10, 15, 35}},
          {S::Client, {5, 5}, {20, 10, 65, 35}}}},
        {"the first of a side lies nearest its edge",
         {{S::Right, {10, 5}, {90, 0, 10, 40}},
          {S::Right, {20, 5}, {70, 0, 20, 40}},
          {S::Bottom, {5, 4}, {0, 46, 100, 4}},
          {S::Bottom, {5, 6}, {0, 40, 100, 6}},
          {S::Client, {5, 5}, {0, 0, 70, 40}}}},
        // The room never shrinks past nothing: what comes after lies at the room's far edge,
        // inside the parent, with nothing to show.
        {"tops taller than the room",
         {{S::Top, {5, 30}, {0, 0, 100, 30}},
          {S::Top, {5, 30}, {0, 30, 100, 30}},
          {S::Bottom, {5, 10}, {0, 40, 100, 10}},
          {S::Left, {20, 5}, {0, 50, 20, 0}},
          {S::Client, {5, 5}, {20, 50, 80, 0}}}},
        {"lefts wider than the room",
         {{S::Left, {70, 5}, {0, 0, 70, 50}},
          {S::Left, {50, 5}, {70, 0, 50, 50}},
          {S::Right, {10, 5}, {90, 0, 10, 50}},
          {S::Client, {5, 5}, {100, 0, 0, 50}}}},
    };
    return cases;
}

TEST(AlignRule, FormsLayoutPlacesAsTheRule)
{
    for (const AlignCase& k : AlignCases()) {
        QWidget form;
        form.resize(100, 50);
        form.show();
        auto* layout = new TAlignLayout(&form);
        std::vector<QWidget*> made;
        for (const auto& c : k.controls) {
            auto* w = new QWidget(&form);
            w->resize(c.size);
            layout->AddControl(w, TAlignLayout::TAlign(c.side));
            w->show();
            made.push_back(w);
        }
        layout->Realign();
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(made[i]->geometry(), k.controls[i].want) << k.what << ", control " << i;
    }
}

TEST(AlignRule, PanelPlacesAsTheRule)
{
    for (const AlignCase& k : AlignCases()) {
        TCustomPanel panel;
        panel.SetBevelOuter(bvNone); // the room is the whole panel
        panel.resize(100, 50);
        panel.show();
        // A panel keeps the order in which its controls lie: they start where they end up.
        panel.DisableAlign();
        std::vector<QWidget*> made;
        for (const auto& c : k.controls) {
            auto* w = new QWidget(&panel);
            w->setGeometry(QRect(c.want.topLeft(), c.size));
            SetControlAlign(w, TCustomPanel::TAlign(int(c.side) + int(TCustomPanel::alTop)));
            w->show();
            made.push_back(w);
        }
        panel.EnableAlign();
        for (size_t i = 0; i < made.size(); ++i)
            EXPECT_EQ(made[i]->geometry(), k.controls[i].want) << k.what << ", control " << i;
    }
}

} // namespace
