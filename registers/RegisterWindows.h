#pragma once
// Makes the windows of the base registers known to the window registry, so
// that every role's menu opens them by class name: "w_gzdw", "w_gzry",
// "w_hmd", "w_jcsj", "w_xskq" and "w_xskq_gly"; the exam plans "w_ksjh", the
// archive "w_ksry_gd" and its cancelling "w_ksjh_qxgd"; the sites "w_kcsz".
namespace registers {

void registerWindows();

} // namespace registers
