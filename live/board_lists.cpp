#include "live/board_lists.h"

#include "boards/board_users.h"
#include "codec/shown_name.h"
#include "host/host_error.h"
#include "lists/list_art.h"
#include "lists/top_run.h"

namespace live {

BoardLists::BoardLists(const process::Settings& settings, door::DoorKit& kit, std::string node)
    : settings_(settings), kit_(kit), node_(std::move(node)) {}

MadeList BoardLists::chart(const std::string& path, const lists::ListArt& art) {
    MadeList made;
    std::vector<std::string> lines;
    bool tooLarge = false;
    if (host::FileError error = lists::readDisplayLines(kit_.host, path, lines, tooLarge)) {
        made.problem = "cannot read " + codec::shownName(path, codec::NameText::cp437) + ": " + host::describe(error);
        return made;
    }
    if (tooLarge) {
        made.problem = codec::shownName(path, codec::NameText::cp437) + " is larger than 1 MiB";
        return made;
    }
    made.lines = lists::framedLines(std::move(lines), art);
    return made;
}

MadeList BoardLists::topList(const lists::TopOptions& given, const lists::ListArt& art) {
    lists::TopOptions options = given;
    options.node = node_;
    options.out.clear();  // the door writes no OUT
    MadeList made;
    std::string error;
    if (!lists::settleBoard(options, settings_.board, settings_.users, error)) {
        made.problem = error;
        return made;
    }
    if (!started_) {
        lists::topStartup(options, settings_, kit_);
        started_ = true;
    }
    lists::ComputedList computed = lists::computeTopList(options, settings_, kit_);
    // The list's own art, else the door's.
    lists::ListArt shaped = art;
    if (!options.headerFile.empty()) shaped.header = computed.art.header;
    if (!options.footerFile.empty()) shaped.footer = computed.art.footer;
    if (options.row) shaped.row = options.row;
    made.lines = lists::displayLines(computed.view, computed.codes, shaped);
    made.view = std::move(computed.view);
    made.slotIsUserNumber = options.board != boards::Kind::tolven;
    return made;
}

}  // namespace live
