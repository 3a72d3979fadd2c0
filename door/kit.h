// The door kit: what the start-up fixes and loads, made once per run by
// doorStartup and passed to everything that works with it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "files/files.h"
#include "process/heap.h"
#include "records/bbs_config.h"
#include "records/door_info.h"
#include "records/door_state.h"
#include "serial/uart.h"
#include "text/kit_text.h"

namespace door {

// What the run is given: the TOLVEN value (empty when unset), the
// command-line arguments after the program name and the heap's size.
struct Invocation {
    std::string home;
    std::vector<std::string> arguments;
    std::size_t heapBytes = process::HeapArena::defaultCapacity;

    // Argument n, counted from 1; empty when there are fewer.
    std::string argument(std::size_t n) const { return n >= 1 && n <= arguments.size() ? arguments[n - 1] : ""; }
};

struct DoorKit {
    machine::Machine& pc;          // the emulated PC the kit drives
    host::Host& host;          // the host its files are on
    process::HeapArena heap;      // the kit's blocks live here
    std::string home;              // the TOLVEN value, as given
    std::uint8_t nodeNumber = 0;   // 1 to 225, from the first argument
    std::string nodeText;          // nodeNumber as the file names carry it ("3")
    bool quickStart = false;       // second argument is "QUICK" in any case
    records::BbsConfig bbsConfig;  // all zeros until loaded
    // The owner of CONFIG.<node> when that is another account than the
    // running user: its folders must then stay inside the BBS tree.
    std::optional<std::uint32_t> foreignConfigOwner;
    records::DoorInfo doorInfo;    // all zeros until loaded
    records::DoorBlocks* doorBlocks = nullptr;
    // Open mode of every record file: compatibility until the capture file
    // opens, deny-none after it.
    std::uint8_t recordOpenMode = files::openModeCompatibility;
    files::TextFile captureFile;
    serial::UartState uart;        // the UART driver's state while the kit runs

    // Sets the node number and its text form together.
    void setNode(std::uint8_t node) {
        nodeNumber = node;
        nodeText = text::numberToText(node, 0).str();
    }

    DoorKit(machine::Machine& machine, host::Host& fileHost,
            std::size_t heapBytes = process::HeapArena::defaultCapacity)
        : pc(machine), host(fileHost), heap(heapBytes) {}
    // The port's exit hook and the heap blocks refer to the kit where it
    // stands, so it never moves.
    DoorKit(const DoorKit&) = delete;
    DoorKit& operator=(const DoorKit&) = delete;
};

}  // namespace door
