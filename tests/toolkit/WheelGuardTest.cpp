// A wheel over a control without focus changes nothing; over the control the
// person chose, it steps as ever.

#include "platform/toolkit/WheelGuard.h"

#include <QApplication>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class WheelGuardTest : public ::testing::TestWithParam<bool> {
protected:
    // One notch up, over the middle of the control.
    static void turnWheelOver(QWidget& control) {
        const QPointF at(control.width() / 2.0, control.height() / 2.0);
        QWheelEvent notch(at, control.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&control, &notch);
    }

    // The control, and another that holds the focus when the control must not.
    void showAndFocus(QWidget& control) {
        control.setParent(&window);
        auto* other = new QLineEdit(&window);
        other->move(0, 60);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QWidget& focused = GetParam() ? control : *other;
        focused.setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return focused.hasFocus(); }));
    }

    int argc = 1;
    char name[32] = "toolkit_wheel_guard_tests";
    char* argv[2] = {name, nullptr};
    QApplication application{argc, argv};
    QWidget window;
};

TEST_P(WheelGuardTest, ASliderMovesOnlyWithFocus) {
    auto* slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(50);
    toolkit::ignoreWheelUnlessFocused(*slider);
    showAndFocus(*slider);
    turnWheelOver(*slider);
    EXPECT_EQ(slider->value() != 50, GetParam());
}

TEST_P(WheelGuardTest, ANumberFieldStepsOnlyWithFocus) {
    auto* field = new QSpinBox;
    field->setRange(0, 100);
    field->setValue(50);
    toolkit::ignoreWheelUnlessFocused(*field);
    showAndFocus(*field);
    turnWheelOver(*field);
    EXPECT_EQ(field->value() != 50, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Focus, WheelGuardTest, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Focused" : "Unfocused"; });

}  // namespace
