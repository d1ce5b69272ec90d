/*
 * Keeps a list of the living data modules, in the order they were constructed, and answers lookups
 * by searching the children of each. The constructor and destructor keep the list current, so a
 * destroyed module is never searched.
 */
#include "platform/db/dataset/TDataModule.h"

#include "platform/db/dataset/TDataSet.h"
#include "platform/db/dataset/TDataSource.h"

#include <QList>
#include <QtDebug>

namespace {

// Made at first use, so a module constructed during static initialisation already finds it.
QList<TDataModule *> &LivingModules()
{
    static QList<TDataModule *> modules;
    return modules;
}

std::function<void(const QString &)> &ErrorSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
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
        // When two modules hold a source of the same name, the one constructed first wins.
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
    if (ErrorSink())
        ErrorSink()(message);
    else
        qWarning().noquote() << message;
}

void TDataModule::SetErrorSink(std::function<void(const QString &)> sink)
{
    ErrorSink() = std::move(sink);
}
