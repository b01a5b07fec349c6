#include "brelt/acl/command_authority.h"

namespace brelt::acl {

CommandAuthority::CommandAuthority(ManifestTable manifests, AccessTable access_table)
    : manifests_(std::move(manifests)), access_table_(std::move(access_table)) {}

bool CommandAuthority::is_allowed(const CommandScope&) const {
    std::lock_guard guard(*lock_);
    return false;
}

}  // namespace brelt::acl
