#pragma once
// The class box: a drop-down list whose open list keeps the box's fixed height
// and scrolls, and which picks a class by its number as the user types it. The
// widgets belong to the UI thread; NumberTypeAhead is a plain value.

#include <QComboBox>
#include <QProxyStyle>
#include <chrono>
#include <functional>
#include <optional>

// Turns digits typed in quick succession into an item number from 1 to a largest
// number. A digit typed more than the interval after the previous one starts
// afresh; a digit that would make the number too large starts a new number itself.
class NumberTypeAhead {
  public:
    struct Key {
        int digit;                           // 0 to 9
        std::chrono::milliseconds at;        // when it was typed
        std::chrono::milliseconds interval;  // longest pause within one number
        int largest;                         // the number of the last item
    };

    // The item number the digits typed so far select, or 0 when they name none (a
    // lone 0, or a number past the largest).
    int type(const Key& key);

  private:
    int typed_ = 0;
    std::optional<std::chrono::milliseconds> last_;
};

// The desktop's style, except that a combo box opens a plain list below itself
// (which keeps to a height and scrolls) rather than the style's own popup, which
// shows every item.
class ListPopupStyle final : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};

class ClassCombo final : public QComboBox {
    Q_OBJECT

  public:
    // Height of the box together with its open list.
    static constexpr int kOpenHeight = 160;

    using Clock = std::function<std::chrono::milliseconds()>;

    explicit ClassCombo(QWidget* parent);
    ~ClassCombo() override;

    // The time source for the type-ahead (a steady clock unless a test sets one).
    void setClock(Clock clock) { clock_ = std::move(clock); }

    void showPopup() override;

  protected:
    // Digits select the class with that number; every other key is the box's own.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    ListPopupStyle popupStyle_;
    Clock clock_;
    NumberTypeAhead typeAhead_;
};
