// COREPUT's planning and patching on any core and backup: the input's first
// two bytes give the core object's length, the core object follows, the
// backup is the rest. A plan that is accepted must give a backup that
// fix_sum accepts, whose checksum and length field are sound.
#include <cstdlib>
#include <string>

#include "byte-order.h"
#include "core-install.h"
#include "file-io.h"
#include "fix-sum.h"
#include "fuzz-input.h"
#include "object-file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    size_t core_size = read_be16(data);
    data += 2;
    size -= 2;
    if (core_size > size)
        core_size = size;
    std::vector<uint8_t> core_bytes, backup_bytes;
    FILE *core_file = stream_on(data, core_size, &core_bytes);
    FILE *backup = stream_on(data + core_size, size - core_size, &backup_bytes);
    if (!core_file || !backup) {
        if (core_file)
            std::fclose(core_file);
        if (backup)
            std::fclose(backup);
        return 0;
    }
    std::string why;
    BackupHead head;
    ObjectCode core;
    InstallPlan plan;
    if (read_backup_head(backup, &head, &why) == HeadResult::ok &&
        read_object(core_file, MAX_CORE_IMAGE, &core, &why) == ObjectResult::ok &&
        plan_install(head, &core, &plan, &why) == PlanResult::ok) {
        FILE *out = tmpfile();
        if (!out)
            std::abort();
        if (!write_installed_backup(backup, out, head, plan, core.code, &why) ||
            !fix_sum(out, &why))
            std::abort();  // an accepted plan always gives a sound backup
        uint64_t out_size = 0;
        if (!file_size(out, &out_size) || out_size < head.file_size)
            std::abort();  // nothing of the old backup is lost
        std::fclose(out);
    }
    std::fclose(core_file);
    std::fclose(backup);
    return 0;
}
