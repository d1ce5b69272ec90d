#pragma once

// What a dataset tells its data links.
enum class TDataEvent {
    deActiveChange,      // opened or closed
    deDataSetChange,     // rows changed: reload everything shown
    deDataSetScroll,     // the current row moved
    deRecordChange,      // a field of the current row changed (field given, or all when null)
    deUpdateState,       // the state (browse, edit, insert) changed
    deUpdateRecord,      // controls write their pending text into their fields now
    deCheckBrowseMode,   // details settle before their master's operation
    deLayoutChange,      // field order, visibility or display width changed
    deCenterRecord,      // bound grids should show the current row in their middle
    deFocusControl,      // a control bound to the field should take the focus
};
