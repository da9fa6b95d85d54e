#include "editing/barcodewidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "foundation/appstate.h"
#include "services/preferences.h"
#include "text/barcodetypeinfo.h"

BarCodeWidget::BarCodeWidget(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BarCodeWidget"));
    setWindowTitle(tr("Bar Code Properties"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    data_ = new QLineEdit(this);
    data_->setObjectName(QStringLiteral("leData"));
    data_->setMinimumWidth(260);
    form->addRow(tr("Data:"), data_);
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("cbCodeType"));
    for (const BarcodeTypeInfo& info : BarcodeTypes())
        type_->addItem(info.name, info.id);
    form->addRow(tr("Type:"), type_);
    showText_ = new QCheckBox(tr("Show text"), this);
    showText_->setObjectName(QStringLiteral("cbShowText"));
    form->addRow(QString(), showText_);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    connect(buttons, &QDialogButtonBox::accepted, this, &BarCodeWidget::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &BarCodeWidget::reject);
    layout->addWidget(buttons);
}

void BarCodeWidget::Load(const QByteArray& data, int codeType, bool showText, int evalType, int varOffset, int opt1,
                         int opt2, int opt3, bool processControlChars)
{
    data_->setText(QString::fromUtf8(data));
    const int row = type_->findData(codeType);
    if (row >= 0)
        type_->setCurrentIndex(row);
    showText_->setChecked(showText);
    evalType_ = evalType;
    varOffset_ = varOffset;
    opt1_ = opt1;
    opt2_ = opt2;
    opt3_ = opt3;
    processControlChars_ = processControlChars;
}

bool BarCodeWidget::ShowText() const { return showText_->isChecked(); }

QByteArray BarCodeWidget::Data() const { return data_->text().toUtf8(); }

void BarCodeWidget::SetData(const QString& data) { data_->setText(data); }

int BarCodeWidget::CodeType() const { return type_->currentIndex() >= 0 ? type_->currentData().toInt() : 58; }

void BarCodeWidget::accept()
{
    if (AppState* app = AppState::Current(); app && app->preferences) {
        Preferences& p = *app->preferences;
        p.LastBarCode_EvalType = evalType_;
        p.LastBarCode_VarOffset = varOffset_;
        p.LastBarCode_CodeType = CodeType();
        p.LastBarCode_Opt1 = opt1_;
        p.LastBarCode_Opt2 = opt2_;
        p.LastBarCode_Opt3 = opt3_;
        p.LastBarCode_ShowText = showText_->isChecked();
        p.LastBarCode_ProcessControlChars = processControlChars_;
    }
    QDialog::accept();
}
