// The position log's file and line formats. Depends on the C library only.
#include "platform/realtime/position_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

PositionLog* PositionLog::fromEnvironment()
{
    static PositionLog* log = [] () -> PositionLog* {
        const char* path = std::getenv("BRASTELWICK_POSITION_LOG");
        if (!path || !*path) return nullptr;
        std::FILE* file = std::fopen(path, "w");
        if (!file) {
            std::fprintf(stderr, "sound: position log %s cannot be written: %s\n", path, std::strerror(errno));
            return nullptr;
        }
        // Line-buffered, so a run that is killed keeps what it logged.
        std::setvbuf(file, nullptr, _IOLBF, 0);
        return new PositionLog(file);  // open to the end of the process
    }();
    return log;
}

void PositionLog::play(uint64_t wallMicros, double songSeconds)
{
    std::fprintf(file_, "play %llu %.6f\n", static_cast<unsigned long long>(wallMicros), songSeconds);
}

void PositionLog::read(uint64_t wallMicros, uint64_t leadMicros, double songSeconds, MusicPosition position)
{
    std::fprintf(file_, "pos %llu %llu %.6f %d %d\n", static_cast<unsigned long long>(wallMicros),
                 static_cast<unsigned long long>(leadMicros), songSeconds, position.order, position.row);
}

void PositionLog::shown(uint64_t wallMicros)
{
    std::fprintf(file_, "shown %llu\n", static_cast<unsigned long long>(wallMicros));
}

void PositionLog::stop(uint64_t wallMicros)
{
    std::fprintf(file_, "stop %llu\n", static_cast<unsigned long long>(wallMicros));
}
