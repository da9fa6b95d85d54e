#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "document/gridarray.h"
#include "foundation/rect2.h"

class ArrayShape;
class Shape;
class QShowEvent;

namespace Ui {
class GridArrayDialog;
}

// Repeats the selected shapes in columns and rows, as ordinary copies or as
// a virtual array, or edits an existing virtual array. While it is open the
// design shows the result live: ordinary copies stand in the document as
// real shapes, a virtual array as an array shape. The main window's close
// handler commits the result as one undo step (OK) or takes the design back
// to where it was (any other close).
class GridArrayDialog : public QDialog
{
    Q_OBJECT

public:
    // `array` is the virtual array to edit (not owned; it stays in the
    // design); null makes a temporary array for a new one.
    GridArrayDialog(QWidget* parent, bool create, ArrayShape* array);
    ~GridArrayDialog() override;

    // The number of cells of one direction that fill a total length (all in
    // millimetres): `space` is the spacing, `size` the sources' extent in
    // that direction, `fromCenter` whether the spacing runs from centre to
    // centre. At least 1; the boxes clamp it to their range.
    static int CountForTotal(double total, double space, double size, bool fromCenter);

    bool IsEditing() const { return editing; }
    bool IsVirtual() const { return isVirtual; }
    // The array the form edits; null when there is none.
    ArrayShape* GetArrayShape() const { return arrayShape; }
    const GridArray& SavedSettings() const { return savedSettings; }
    // The edited array gets the values it had when the window opened and is
    // laid out again.
    void RestoreSavedSettings();
    // Removes the live preview (the copies a rebuild made).
    void on_GridArrayDialog_cancelled();
    // The generator of ordinary copies, with the sources it repeats.
    GridArray& OwnGrid() { return ownGrid; }
    // The ordinary copies of the preview, taken out of the document.
    std::vector<std::unique_ptr<Shape>> TakePreviewCopies();
    // The edited array stays in the design without this window's hold.
    void ReleaseArray() { arrayShape = editedArray = nullptr; }
    // The temporary array of a new virtual array, taken out of the document
    // (its copies cleared); null when editing or when there is none.
    std::unique_ptr<ArrayShape> TakeTemporaryArray();
    // Takes the temporary array out of the document and deletes it.
    void DiscardTemporaryArray();

    Ui::GridArrayDialog* Form() const { return ui.get(); }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_sbCols_valueChanged(int);
    void on_sbTotalWidth_valueChanged(double);
    void on_sbColSpacing_valueChanged(double);
    void on_rbColSpaceCenters_clicked(bool checked);
    void on_rbColSpaceEdges_clicked(bool checked);
    void on_cbColReverse_clicked();
    void on_cbColMirrorAltsX_clicked();
    void on_cbColMirrorAltsY_clicked();
    void on_sbRows_valueChanged(int);
    void on_sbTotalHeight_valueChanged(double);
    void on_sbRowSpacing_valueChanged(double);
    void on_rbRowSpaceCenters_clicked(bool checked);
    void on_rbRowSpaceEdges_clicked(bool checked);
    void on_cbRowReverse_clicked();
    void on_cbRowMirrorAltsX_clicked();
    void on_cbRowMirrorAltsY_clicked();
    void on_sbColShift_valueChanged(double);
    void on_sbRowShift_valueChanged(double);
    void on_cbIncVariableText_clicked(bool checked);
    void on_cbVirtualArray_clicked();
    void on_sbVariableInc_valueChanged(int);
    void on_cbColShiftHalf_stateChanged(int state);
    void on_cbRowShiftHalf_stateChanged(int state);
    void on_cbRandomOrientation_stateChanged(int state);
    void on_sbRandomSeed_valueChanged(int);

private:
    bool GatherSources(bool initial);
    void LoadForm();
    void RebuildPreview();
    void CountsFromTotals();
    void SetSpacingMode(bool columns, int mode);

    void LoadFromPreferences();
    static bool ArrayInDesign(const ArrayShape* array);

    std::unique_ptr<Ui::GridArrayDialog> ui;
    GridArray ownGrid;
    QVector<Shape*> previewCopies; // ordinary copies standing in the document
    ArrayShape* editedArray = nullptr; // not owned
    ArrayShape* arrayShape = nullptr;  // not owned
    GridArray* settings = nullptr;     // the generator the form edits
    GridArray savedSettings;
    bool editing = false;
    bool isVirtual = false;
    bool filling = false;
    bool totalsFollow = true;
    Rect2 sourceBounds;
    int columnMode = 0; // 1: spacing from centre to centre; 0: padding between edges
    int rowMode = 0;
};
