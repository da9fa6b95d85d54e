#pragma once

#include <QDialog>

#include <memory>

class OffsetEngine;
class QNumEntry;
class Shape;

namespace Ui {
class OffsetDialog;
}

// Grows or shrinks the selected outlines by a distance. While the window is
// open the result stands in the design as one or two temporary shapes that
// every change of the form rebuilds; on OK the main window stores the form
// in the preferences and computes the offset again from them to commit it.
class OffsetDialog : public QDialog
{
    Q_OBJECT

public:
    explicit OffsetDialog(QWidget* parent);
    ~OffsetDialog() override;

    // The form into the preferences; the preview is removed first.
    void StoreSettings();
    // Takes the preview shapes out of the document and deletes them.
    void ClearPreview();

    Ui::OffsetDialog* Form() const { return ui.get(); }
    // The shapes the preview put into the document (null when absent).
    Shape* FirstPreview() const { return firstPreview; }
    Shape* SecondPreview() const { return secondPreview; }

public slots:
    void Preview();

private slots:
    void on_sbDistance_textChanged(QString text);
    void on_sbDistance_editingFinished();
    void on_rbOutward_clicked();
    void on_rbInward_clicked();
    void on_rbBoth_clicked();
    void on_rbRoundCorner_clicked();
    void on_rbSquareCorner_clicked();
    void on_rbMiteredCorner_clicked();
    void on_cbOuterOnly_clicked();

private:
    float DistanceInMm(bool rewrite) const;
    int CornerStyle() const;
    int Direction() const;

    std::unique_ptr<Ui::OffsetDialog> ui;
    std::unique_ptr<OffsetEngine> engine;
    Shape* firstPreview = nullptr;  // owned by the document while shown
    Shape* secondPreview = nullptr; // the inward pass of Both
    bool lastBoth = false;
    bool busy = true;
};
