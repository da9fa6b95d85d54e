#pragma once

#include <QComboBox>

// A combo box that announces its popup just before it opens, so that its
// owner can refill the list.
class QDynamicComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit QDynamicComboBox(QWidget* parent = nullptr);
    void showPopup() override;

signals:
    void popupShown();
};
