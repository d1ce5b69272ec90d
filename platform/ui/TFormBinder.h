#pragma once

class QWidget;

// Resolves the data bindings a form declares in its .ui file: every control of the form with
// the dynamic property "dataSource" (the object name of a data module's data source) gets that
// data source, and its "dataField" property when it has one. Controls are data-aware through
// TDataAware. An unknown data source, or a binding on a control that is not data-aware, raises
// an error naming the form and the control.
class TFormBinder
{
public:
    static void Bind(QWidget *form);
};
