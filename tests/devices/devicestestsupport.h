#pragma once

// What the device dialog tests share: an application record with
// preferences, reading the JSON fixtures, and walking the new-device wizard
// the way a user does.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>

#include <memory>

#include "devicecore/connectiontypeinfo.h"
#include "devicecore/deviceguid.h"
#include "devicecore/deviceprofile.h"
#include "devices/newdevicewizard.h"
#include "foundation/appstate.h"
#include "foundation/displayunits.h"
#include "services/preferences.h"
#include "ui_newdevicewizard.h"

inline QJsonObject LoadDevicesFixture(const QString& name)
{
    QFile file(QStringLiteral(KX_TEST_DATA_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open fixture " << name.toStdString();
        return {};
    }
    return QJsonDocument::fromJson(file.readAll()).object();
}

// An application record with empty preferences and millimetre units.
struct DevicesRecord
{
    DevicesRecord()
    {
        state.preferences = MakeOwned<Preferences>();
        SetDisplayUnits(0);
    }
    ~DevicesRecord() { SetDisplayUnits(0); }

    // Appends a device read from a JSON object; returns it.
    DeviceProfile* Add(const QJsonObject& json)
    {
        auto d = std::make_unique<DeviceProfile>();
        d->ReadJson(json);
        DeviceProfile* raw = d.get();
        state.preferences->DeviceList.push_back(std::move(d));
        return raw;
    }

    AppState state;
};

// What a user answers on the wizard's pages.
struct WizardAnswers
{
    QString type;            // device row to pick on page 0 (empty: keep the preselected one)
    QString connection;      // connection key to pick on page 2 (empty: keep)
    QString address;         // typed on page 3 (empty: keep)
    QString name;            // typed on page 5 (empty: keep)
    double sizeX = -1;       // display units; below 0: keep
    double sizeY = -1;
    int sizeRow = -1;        // row of the size list on page 5
};

inline QListWidgetItem* RowWithKey(QListWidget* list, const QVariant& key)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole) == key)
            return list->item(i);
    return nullptr;
}

// Walks the wizard from its start page to the summary and finishes it.
// Fails (and returns false) when a page does not let the user on.
inline bool WalkWizard(NewDeviceWizard& w, const WizardAnswers& a)
{
    Ui::NewDeviceWizard* f = w.Form();
    w.show();
    for (int guard = 0; guard < 12 && w.currentId() != NewDeviceWizard::SummaryPage; ++guard) {
        switch (w.currentId()) {
        case NewDeviceWizard::ChooseDevicePage:
            if (!a.type.isEmpty()) {
                QListWidgetItem* row = RowWithKey(f->lwDevices, a.type);
                if (!row) {
                    ADD_FAILURE() << "no row " << a.type.toStdString();
                    return false;
                }
                f->lwDevices->clearSelection();
                row->setSelected(true);
            }
            break;
        case NewDeviceWizard::ChooseCommPage:
            if (!a.connection.isEmpty()) {
                const ConnectionTypeInfo* conn = FindConnectionTypeByKey(a.connection);
                QListWidgetItem* row = conn ? RowWithKey(f->lw_Comms, conn->typeKey) : nullptr;
                if (!row) {
                    ADD_FAILURE() << "no connection " << a.connection.toStdString();
                    return false;
                }
                f->lw_Comms->clearSelection();
                row->setSelected(true);
            }
            break;
        case NewDeviceWizard::NetworkAddressPage:
            if (!a.address.isEmpty())
                f->tbAddress->setText(a.address);
            break;
        case NewDeviceWizard::DeviceNamePage:
            if (!a.name.isEmpty())
                f->leDevName->setText(a.name);
            if (a.sizeRow >= 0)
                f->lwSizes->item(a.sizeRow)->setSelected(true);
            if (a.sizeX >= 0)
                f->sbSizeX->setValue(a.sizeX);
            if (a.sizeY >= 0)
                f->sbSizeY->setValue(a.sizeY);
            break;
        default:
            break;
        }
        const int before = w.currentId();
        if (!w.button(QWizard::NextButton)->isEnabled()) {
            ADD_FAILURE() << "Next is disabled on page " << before;
            return false;
        }
        w.next();
        if (w.currentId() == before) {
            ADD_FAILURE() << "the wizard stayed on page " << before;
            return false;
        }
    }
    if (w.currentId() != NewDeviceWizard::SummaryPage)
        return false;
    w.accept();
    return true;
}
