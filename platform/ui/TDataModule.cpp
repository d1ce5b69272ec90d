/*
 * Keeps a list of the living data modules, which each module joins when constructed and leaves
 * when destroyed, so that data sources and datasets can be found across modules.
 */
#include "TDataModule.h"

#include "TApplication.h"
#include "TMessageBox.h"
#include "platform/db/TDataSet.h"
#include "platform/db/TDataSource.h"

#include <QList>

namespace {

QList<TDataModule *> &LivingModules()
{
    // Created on first use, so it exists before the first module registers.
    static QList<TDataModule *> modules;
    return modules;
}

} // namespace

TDataModule::TDataModule(QObject *parent)
    : QObject(parent)
{
    LivingModules().append(this);
}

TDataModule::~TDataModule()
{
    LivingModules().removeOne(this);
}

TDataSource *TDataModule::FindDataSource(const QString &name)
{
    for (TDataModule *module : LivingModules()) {
        // Modules are searched in order of construction; the earliest match wins.
        if (auto *source = module->findChild<TDataSource *>(name))
            return source;
    }
    return nullptr;
}

QList<TDataSet *> TDataModule::AllDataSets()
{
    QList<TDataSet *> dataSets;
    for (TDataModule *module : LivingModules())
        dataSets += module->findChildren<TDataSet *>();
    return dataSets;
}

void TDataModule::ReportError(const QString &message)
{
    if (Application)
        Application->ReportError(message);
    else
        ErrorBox(TApplication::ErrorBoxText(message));
}
