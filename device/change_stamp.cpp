#include "device/change_stamp.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace device {

bool ChangeStamp::map(const std::string& path) {
    unmap();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat st {};
    const bool ok = fstat(fd, &st) == 0 && (st.st_size >= 8 || ftruncate(fd, 8) == 0);
    void* memory = ok ? mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (memory == MAP_FAILED) return false;
    counter_ = static_cast<std::uint64_t*>(memory);
    return true;
}

void ChangeStamp::unmap() {
    if (counter_) munmap(counter_, 8);
    counter_ = nullptr;
}

}  // namespace device
