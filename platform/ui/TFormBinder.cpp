#include "TFormBinder.h"

#include "TDataAware.h"
#include "platform/db/dataset/TDataModule.h"

#include <QWidget>

#include <stdexcept>

namespace {

[[noreturn]] void Fail(const QWidget *form, const QWidget *control, const QString &what)
{
    const QString text = form->objectName() + QLatin1Char('.') + control->objectName()
                         + QStringLiteral(": ") + what;
    throw std::runtime_error(text.toStdString());
}

void BindControl(QWidget *form, QWidget *control)
{
    const QString sourceName = control->property("dataSource").toString();
    const QString fieldName = control->property("dataField").toString();
    if (sourceName.isEmpty() && fieldName.isEmpty())
        return;
    auto *aware = dynamic_cast<TDataAware *>(control);
    if (!aware)
        Fail(form, control, QStringLiteral("control is not data-aware"));
    // The field first, so that the control shows its value as soon as the source is set.
    if (!fieldName.isEmpty())
        aware->SetDataField(fieldName);
    if (sourceName.isEmpty())
        return;
    TDataSource *source = TDataModule::FindDataSource(sourceName);
    if (!source)
        Fail(form, control, QStringLiteral("data source '%1' not found").arg(sourceName));
    aware->SetDataSource(source);
}

} // namespace

void TFormBinder::Bind(QWidget *form)
{
    const QList<QWidget *> controls = form->findChildren<QWidget *>();
    for (QWidget *control : controls) {
        // Other forms may be children of this one (the main form owns the windows'
        // taskbar entry); their controls are theirs to bind.
        if (control->window() == form)
            BindControl(form, control);
    }
}
