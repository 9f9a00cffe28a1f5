// What a frame showed, widget by widget, kept so that the next frame can
// draw again only what looks different: a pressed button, a label's new
// text, the list rows a snapshot changed. Each look is a text of every
// field that the widget's drawing reads, so equal texts draw equal pixels.
#pragma once

#include <string>
#include <vector>

#include "toolkit/widgets/button.h"
#include "toolkit/widgets/entry.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/list_view.h"

struct FrameLook {
    bool valid = false;  // false: nothing drawn yet, or not known to be on the screen
    // The window and every widget drawn only whole (the entries, the
    // captions, the title): a change here needs the full frame.
    std::string fixed;
    std::string status, summary;
    std::string refresh, example;
    // The list but for its rows' texts; the rows drawn, from the first shown.
    std::string list;
    std::vector<std::vector<std::string>> list_rows;
};

std::string label_look(const Label& label);
std::string button_look(const Button& button);
std::string entry_look(const Entry& entry);
// Everything the list draws but the texts of the rows it shows.
std::string list_look(const ListView& list);
// The cells of the rows the list shows, from its top row.
std::vector<std::vector<std::string>> list_rows_look(const ListView& list);
