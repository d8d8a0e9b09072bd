#pragma once
// A horizontal slider over single-precision values (0 to 1 unless told otherwise) whose action runs
// only when the user moves it: setting the value from code is silent, as on the platform. The value
// set from code is kept exactly; a user's move gives the value of the handle's position.

#include <QWidget>

#include <functional>

class QSlider;

namespace platform {

class UISlider : public QWidget {
public:
    using Action = std::function<void(UISlider& sender)>;

    // [main thread] for every member.
    explicit UISlider(QWidget* parent = nullptr);

    float value() const { return value_; }
    // Moves the handle without running the action; the value is held to the range.
    void setValue(float value);
    float minimumValue() const { return minimum_; }
    float maximumValue() const { return maximum_; }
    void setRange(float minimum, float maximum);

    // The value-changed action, run for each move by the user.
    void addTarget(Action action) { actions_.push_back(std::move(action)); }

    // The underlying control, for tests that drive it like a user.
    QSlider* control() const { return slider_; }

    // Handle positions across the range.
    static constexpr int kSteps = 1000;

private:
    void userMoved(int position);
    void showValue();

    QSlider* slider_;
    float value_ = 0;
    float minimum_ = 0;
    float maximum_ = 1;
    std::vector<Action> actions_;
};

} // namespace platform
