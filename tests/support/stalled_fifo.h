// A FIFO that holds a run at a fixed moment: it has a reader, so the run's
// open of it succeeds (a FIFO no process reads is refused at once), but the
// pipe is full from the start and nothing is read until the test says so, so
// the run waits in its first write to it.
#pragma once

#include <filesystem>
#include <string>

namespace testkit {

class StalledFifo {
public:
    // Makes the FIFO at `path`; a failure is a failed expectation.
    explicit StalledFifo(const std::filesystem::path& path);
    ~StalledFifo();
    StalledFifo(const StalledFifo&) = delete;
    StalledFifo& operator=(const StalledFifo&) = delete;

    // Reads until every writer has closed it; gives what came after the
    // bytes that filled it.
    std::string drain();

private:
    int readFd_ = -1;
    std::size_t filled_ = 0;
};

}  // namespace testkit
