#pragma once

#include <QList>
#include <QObject>

#include <functional>

class TDataSet;
class TDataSource;

// A windowless container of data-access components (a connection, datasets, data sources).
// Forms bind their controls to its data sources by object name; every living data module is
// searched.
class TDataModule : public QObject
{
    Q_OBJECT
public:
    explicit TDataModule(QObject *parent = nullptr);
    ~TDataModule() override;

    // The data source with this object name among the children of the living data modules,
    // or nullptr.
    static TDataSource *FindDataSource(const QString &name);
    // The datasets of the living data modules, in the order they were made.
    static QList<TDataSet *> AllDataSets();

    // Reports one failure as it happens (each failure to open at start) to the error sink.
    static void ReportError(const QString &message);
    // Where reported failures go; the application installs its error box. Without a sink they
    // are written as warnings. An empty function removes the sink.
    static void SetErrorSink(std::function<void(const QString &)> sink);
};
