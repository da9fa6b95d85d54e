#pragma once

#include <QDialog>

#include <memory>
#include <vector>

class PathShape;
class QShowEvent;
class Shape;

namespace Ui {
class CopyAlongPathDialog;
}

// Places copies of one shape (the object) at regular distances along the
// outline of another (the path), starting at the point of the path nearest
// the object. The copies stand in the document while the window is open and
// follow every change of the form; on OK the caller takes them into one
// undo step, otherwise the window removes them.
class CopyAlongPathDialog : public QDialog
{
    Q_OBJECT

public:
    // Spacing mode stops here: the count box's maximum.
    static constexpr int MaxCopies = 2000;

    explicit CopyAlongPathDialog(QWidget* parent);
    ~CopyAlongPathDialog() override;

    // Finds where the object meets the path. `path` is not owned.
    void Setup(Shape* object, PathShape* path);
    // Places the copies again from the form.
    void Generate();
    // Takes the copies out of the document and hands them over.
    std::vector<std::unique_ptr<Shape>> TakeCopies();
    void RemoveCopies();

    const QVector<Shape*>& Copies() const { return copies; }
    PathShape* Path() const { return path; }
    int StartPrim() const { return startPrim; }
    float StartParameter() const { return startParameter; }
    float StartPosition() const { return startPosition; }
    Ui::CopyAlongPathDialog* Form() const { return ui.get(); }

signals:
    // A spacing that asked for more copies than the window makes.
    void statusMessage(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private slots:
    void on_CopyAlongPathDialog_accepted();
    void on_rbCopies_clicked();
    void on_rbSpacing_clicked();
    void on_sbCopies_valueChanged(int);
    void on_sbSpacing_valueChanged(double);
    void on_cbRotateCopies_stateChanged(int);
    void on_cbScaleCopies_stateChanged(int state);
    void on_sbScale_valueChanged(double);
    void on_cbIncVariableText_clicked();

private:
    void EnableScale();

    std::unique_ptr<Ui::CopyAlongPathDialog> ui;
    QVector<Shape*> copies; // owned by the document while shown
    Shape* object = nullptr;
    PathShape* path = nullptr;
    std::unique_ptr<PathShape> ownedPath; // a reversed clone, when made
    int startPrim = 0;
    float startParameter = 0.0f;
    float startOffset = 0.0f;
    float startPosition = 0.0f;
};
