/*
 * Logs refused pushes here, so the template header needs no logger include.
 */
#include "ui/lists/groups/small_ptr_list.h"

#include "basic/debug_logger.h"

namespace small_ptr_list_detail {

void LogArrayFull(const void* array) {
    LOG(ui, 1, "PTR_ARRAY16::Push %p full (0x7FFF items), push refused", array);
}

}  // namespace small_ptr_list_detail
