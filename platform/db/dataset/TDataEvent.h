#pragma once

// What a dataset tells its data links, each handed to the TDataLink virtual of the same meaning.
enum class TDataEvent {
    deActiveChange,      // opened or closed                                       ActiveChanged
    deDataSetChange,     // rows changed: reload everything shown                  DataSetChanged
    deDataSetScroll,     // the current row moved                                  DataSetScrolled
    deCenterRecord,      // the current row moved, to be shown in grids' middle    DataSetScrolled
    deRecordChange,      // a field of the current row changed (or all: null)      RecordChanged
    deUpdateState,       // the state (browse, edit, insert) changed               EditingChanged
    deUpdateRecord,      // controls write their pending text into their fields    UpdateData
    deCheckBrowseMode,   // details settle before their master's operation         CheckBrowseMode
    deLayoutChange,      // field order, visibility or display width changed       LayoutChanged
};

// What a dataset tells its data links of its stored records, whatever its view (what keeps a
// structure of its own over them, as a lookup cursor's order, follows these), each handed to
// the TDataLink virtual of the same meaning. A new row being typed in is not a record until it
// is posted.
enum class TRecordEvent {
    reAdded,     // a record joined the rows                                   RecordAdded
    reChanged,   // a record's values changed                                  RecordUpdated
    reRemoved,   // a record left the rows                                     RecordRemoved
    reReset,     // the rows were fetched anew or dropped                      RecordsReset
};
