#pragma once

#include <QDialog>
#include <QLineEdit>
#include <functional>
#include <string_view>

namespace nb {

// "Edit Save Interval...": the interval in whole minutes. OK hands the text to
// apply; when apply refuses it the field turns red and the dialog stays open.
class TSaveIntervalDialog : public QDialog {
    Q_OBJECT
public:
    TSaveIntervalDialog(int minutes, std::function<bool(std::string_view)> apply,
                        QWidget* parent = nullptr);

    QLineEdit* IntervalEdit() const { return fEdit; }
    // True while the field shows the refusal colour.
    bool Marked() const { return fMarked; }

    void accept() override;

private:
    QLineEdit* fEdit;
    std::function<bool(std::string_view)> fApply;
    bool fMarked = false;
};

} // namespace nb
