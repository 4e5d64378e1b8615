/*
 * Builds the main window's menu from one static table and carries out what each entry stands for.
 * Build turns the rows into menus and actions, and UpdateAvailability then enables those that lead
 * somewhere. A triggered action, a ClickItem row and a call of ClickMenuItem all meet in Click,
 * which finds the row by name; run then applies the row's gate and opens the form, message or
 * program. The form classes have to be registered through RegisterAllForms before availability is
 * worked out, since a window row counts as usable only once its class is known.
 */
#include "app/menuregistry.h"

#include "app/WFormMain.h"
#include "core/answerbox.h"
#include "core/datamodule.h"
#include "core/formfamilies.h"
#include "core/formregistry.h"
#include "core/rights.h"
#include "core/settings.h"
#include "platform/dataset/dberror.h"
#include "platform/shell/inifile.h"
#include "platform/shell/shell.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <optional>

namespace {

using enum TMenuOpens;
// Rules for the rows below: names must stay unique, because FindMenuItemDef returns the first
// match and the maps of menus, actions and usable items are keyed by name. A submenu row has to
// come before its children, or Build skips them. A row that is not a submenu needs a parent.
// passGate lets a NoGate row through without reading its ID.
constexpr TMenuGate NoGate = TMenuGate::None;
// The row's ID goes to GateViewRight as the function whose view right is asked for. Rows may share
// an ID and then depend on the same right: A1 and ZuvoF01 both carry 9000, ZuvoB0103 and ZuvoB0102
// both carry 2000.
constexpr TMenuGate Gate = TMenuGate::ViewRight;
constexpr TMenuGate SupervisorOnly = TMenuGate::Supervisor;
// H and D are both plain true, so only the column gives them their meaning: a D written in the
// hidden column would compile and hide the item. The letters serve the reader of the table, not
// the compiler.
constexpr bool H = true;    // hidden
constexpr bool D = true;    // disabled
constexpr bool _ = false;

// clang-format off
constexpr TMenuItemDef Table[] = {
 // name          caption                            parent     ID      gate            opens           H  D  target
 {"ZuvoA00",     "系统信息(&A)",                    "",        0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoA01",     "&A 密码修改",                     "ZuvoA00", 0,      NoGate,         Modal,          _, _, "Tw_mp"},
 {"ZuvoA03",     "&B 单据审核",                     "ZuvoA00", 1000,   Gate,           Mdi,            H, D, "Tw_dj_shh"},
 {"ZuvoA04",     "&B 系统日记",                     "ZuvoA00", 1001,   Gate,           Mdi,            H, D, "Tw_xtrj"},
 {"ZuvoA05",     "&B 系统设置",                     "ZuvoA00", 1002,   Gate,           Modal,          _, _, "Tw_xt_sz"},
 {"ZuvoA06",     "&F 打印报表设计",                 "ZuvoA00", 0,      NoGate,         Nothing,        H, D, ""},
 {"ZuvoA07",     "&C 用户与权限配置",               "ZuvoA00", 1003,   Gate,           Mdi,            _, _, "TWqx"},
 {"ZuvoA08",     "&D 数据备份",                     "ZuvoA00", 1004,   Gate,           Modal,          _, _, "Twbeifen"},
 {"ZuvoA09",     "&E 数据恢复",                     "ZuvoA00", 1005,   Gate,           Modal,          _, _, "Tw_hf"},
 {"ZuvoA10",     "&F 数据清空",                     "ZuvoA00", 1006,   Gate,           Modal,          _, _, "Tw_data_cl"},
 {"ZuvoA11",     "权限配置",                        "ZuvoA00", 0,      NoGate,         Nothing,        H, D, ""},
 {"ZuvoA12",     "单据配置",                        "ZuvoA00", 0,      NoGate,         Nothing,        H, D, ""},
 {"ZuvoA13",     "&G 年终转结",                     "ZuvoA00", 1007,   Gate,           Modal,          _, _, "Tw_n_zhj"},
 {"ZuvoA16",     "&H 数据库压缩与修复",             "ZuvoA00", 0,      NoGate,         Compact,        _, _, ""},
 {"ZuvoA14",     "重新登陆",                        "ZuvoA00", 0,      NoGate,         Nothing,        H, D, ""},
 {"ZuvoA15",     "&I 退出系统",                     "ZuvoA00", 0,      NoGate,         Exit,           _, _, ""},

 {"ZuvoB00",     "基础资料(&B)",                    "",        0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoB0101",   "&A 货品类别",                     "ZuvoB00", 2001,   Gate,           Modal,          _, _, "Twaddzizu1"},
 {"ZuvoB0103",   "&B 货品资料",                     "ZuvoB00", 2000,   Gate,           Mdi,            _, _, "Twlmain"},
 {"ZuvoB02",     "&C 客户/厂商资料",                "ZuvoB00", 2002,   Gate,           Mdi,            _, _, "Twgongyingshang"},
 {"ZuvoB03",     "&C 仓库资料",                     "ZuvoB00", 2003,   Gate,           Modal,          H, _, "Twck"},
 {"ZuvoB04",     "&D 部门资料",                     "ZuvoB00", 2004,   Gate,           Modal,          _, _, "Twbm"},
 {"ZuvoB05",     "&E 员工资料",                     "ZuvoB00", 2005,   Gate,           Modal,          _, _, "Twyg"},
 {"ZuvoB06",     "&F 单位资料",                     "ZuvoB00", 2006,   Gate,           Modal,          _, _, "TWDW"},
 {"ZuvoB08",     "&G 货款付款条件维护",             "ZuvoB00", 2010,   Gate,           Modal,          _, _, "Twfk"},
 {"ZuvoB09",     "&H 运送方式数据维护",             "ZuvoB00", 2011,   Gate,           Modal,          _, _, "Twsongh"},
 {"ZuvoB10",     "&I 币别与汇率资料",               "ZuvoB00", 2009,   Gate,           Modal,          _, _, "Twbbie"},
 {"ZuvoB11",     "&K 现金银行资料",                 "ZuvoB00", 2012,   Gate,           Modal,          _, _, "TwJiaGong"},
 {"ZuvoB12",     "&J 税别数据维护",                 "ZuvoB00", 2013,   Gate,           Modal,          _, _, "TwShuiBie"},
 {"ZuvoB07",     "&L 公司概况",                     "ZuvoB00", 2007,   Gate,           Modal,          _, _, "Twgs"},
 {"ZuvoB01",     "&A 货品资料 ",                    "ZuvoB00", 0,      NoGate,         Submenu,        H, _, ""},
 {"ZuvoB0102",   "&B 货品资料(带审核与反审核功能)", "ZuvoB01", 2000,   Gate,           Mdi,            H, _, "TWmainEgGL"},

 {"ZuvoC00",     "单据管理(&C)",                    "",        0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoE04",     "&A 采购计划单",                   "ZuvoC00", 5003,   Gate,           Mdi,            _, _, "Twdj_xsd"},
 {"ZuvoE05",     "&B 采购询价单",                   "ZuvoC00", 5004,   Gate,           Mdi,            _, _, "Twdj_xsthd"},
 {"ZuvoC01",     "&C 采购订货单",                   "ZuvoC00", 3000,   Gate,           Mdi,            _, _, "Twdj_lld"},
 {"ZuvoD0401",   "&D 采购收货单",                   "ZuvoC00", 4003,   Gate,           Mdi,            _, _, "Twdj_jhd"},
 {"ZuvoD0402",   "&E 采购退货单",                   "ZuvoC00", 4004,   Gate,           Mdi,            _, _, "Twdj_thd"},
 {"ZuvoC04",     "&F 借出登记",                     "ZuvoC00", 3003,   Gate,           Mdi,            _, _, "Twdj_jiechu"},
 {"ZuvoC05",     "&G 还入登记",                     "ZuvoC00", 3004,   Gate,           Mdi,            _, _, "Twdj_hairu"},
 {"ZuvoC06",     "&H 次品(废品)登记",               "ZuvoC00", 3005,   Gate,           Mdi,            _, _, "Twdj_cfd"},
 {"ZuvoC02",     "&I 采购付款单",                   "ZuvoC00", 0,      NoGate,         Nothing,        _, _, ""},
 {"ZuvoC03",     "&J 其他付款单",                   "ZuvoC00", 0,      NoGate,         Nothing,        _, _, ""},
 {"ZuvoC07",     "&K 货品盘点",                     "ZuvoC00", 0,      NoGate,         Submenu,        H, _, ""},
 {"ZuvoC0705",   "&A 盘点卡打印",                   "ZuvoC07", 300601, Gate,           Mdi,            _, _, "TwmsPanDianPrint"},
 {"ZuvoC0701",   "&B 盘点作业",                     "ZuvoC07", 3006,   Gate,           Mdi,            _, _, "Tw_pdzy"},
 {"ZuvoC0706",   "&C 盘点单明细表",                 "ZuvoC07", 300602, Gate,           Mdi,            _, _, "TwmsPanDianView"},
 {"ZuvoC0702",   "&D 调增单",                       "ZuvoC07", 3007,   Gate,           Mdi,            _, _, "Twdj_dzd"},
 {"ZuvoC0703",   "&E 调减单",                       "ZuvoC07", 3008,   Gate,           Mdi,            _, _, "Twdj_djd"},
 {"ZuvoC0704",   "&F 调增\\调减单明细表",           "ZuvoC07", 300701, Gate,           Mdi,            _, _, "Twmsdzddjd"},
 {"ZuvoC08",     "&N 委外管理",                     "ZuvoC00", 0,      NoGate,         Submenu,        H, _, ""},
 {"ZuvoC0801",   "&A 委外出库单",                   "ZuvoC08", 3009,   Gate,           Mdi,            _, _, "Twdj_chuku"},
 {"ZuvoC0802",   "&B 委外入库单",                   "ZuvoC08", 3010,   Gate,           Mdi,            _, _, "Twdj_ruku"},
 {"ZuvoC09",     "物料控制",                        "ZuvoC00", 0,      NoGate,         Submenu,        H, D, ""},
 {"ZuvoC0901",   "物料资料",                        "ZuvoC09", 0,      NoGate,         ModalOwned,     _, _, "TW_jchzl"},
 {"ZuvoC0902",   "货品清单",                        "ZuvoC09", 0,      NoGate,         ModalOwned,     _, _, "TW_jchzl_qd"},
 {"ZuvoC0903",   "物料控制",                        "ZuvoC09", 0,      NoGate,         ModalOwned,     _, _, "Twdj_llkz"},
 {"ZuvoC10",     "&G 易耗品请购单",                 "ZuvoC00", 8020,   Gate,           Mdi,            H, _, "TwdjYHPSQ"},
 {"ZuvoC11",     "&H 易耗品入库单",                 "ZuvoC00", 8021,   Gate,           Mdi,            H, _, "TwdjYHPRuKu"},
 {"ZuvoC12",     "&I 易耗品出库单",                 "ZuvoC00", 8022,   Gate,           Mdi,            H, _, "TwdjYHPChuKu"},

 {"ZuvoA02",     "辅助功能(&D)",                    "",        0,      NoGate,         Submenu,        _, _, ""},
 {"Word2",       "&A 启动Word",                     "ZuvoA02", 0,      NoGate,         DesktopProgram, _, _, "Word"},
 {"Excel2",      "&B 启动Excel",                    "ZuvoA02", 0,      NoGate,         DesktopProgram, _, _, "Excel"},
 {"NJS",         "&C 启动计算器",                   "ZuvoA02", 0,      NoGate,         DesktopProgram, _, _, "Calculator"},

 {"ZuvoD00",     "采购管理(&D)",                    "",        0,      NoGate,         Submenu,        H, _, ""},
 {"ZuvoD01",     "询价单",                          "ZuvoD00", 4000,   Gate,           Placeholder,    H, D, ""},
 {"ZuvoD02",     "&A 请购相关",                     "ZuvoD00", 0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoD0201",   "&A 请购单 ",                      "ZuvoD02", 4001,   Gate,           Mdi,            _, _, "TW_QG"},
 {"ZuvoD0202",   "&B 请购单明细表 ",                "ZuvoD02", 400101, Gate,           Mdi,            _, _, "TWQGDMS"},
 {"ZuvoD0203",   "&C 请购单统计表 ",                "ZuvoD02", 400102, Gate,           Mdi,            _, _, "TWQGDTJ"},
 {"ZuvoD03",     "&B 采购相关 ",                    "ZuvoD00", 0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoD0301",   "&A 采购单",                       "ZuvoD03", 4002,   Gate,           Mdi,            _, _, "TW_PO"},
 {"ZuvoD0302",   "&B 采购单明细表",                 "ZuvoD03", 400201, Gate,           Mdi,            _, _, "TWCGDMS"},
 {"ZuvoD0303",   "&C 采购统计表",                   "ZuvoD03", 400202, Gate,           Mdi,            _, _, "TWCGDTJ"},
 {"ZuvoD0304",   "&D 采购未交反应表",               "ZuvoD03", 400203, Gate,           Mdi,            _, _, "TWCGDWJ"},
 {"ZuvoD0305",   "&E 采购已交反应表",               "ZuvoD03", 400204, Gate,           Mdi,            _, _, "TWCGDYJ"},
 {"ZuvoD0306",   "&F 采购退回明细表",               "ZuvoD03", 0,      NoGate,         ClickItem,      _, _, "ZuvoH0102"},
 {"ZuvoD0307",   "&G 采购退回统计表",               "ZuvoD03", 0,      NoGate,         Nothing,        H, _, ""},
 {"ZuvoD04",     "&C 进\\退货相关 ",                "ZuvoD00", 0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoD0403",   "&C 进货单明细表",                 "ZuvoD04", 0,      NoGate,         ClickItem,      _, _, "ZuvoH0101"},
 {"ZuvoD0404",   "&D 退货单明细表",                 "ZuvoD04", 0,      NoGate,         ClickItem,      _, _, "ZuvoH0102"},
 {"ZuvoD0405",   "&E 进\\退单明细表",               "ZuvoD04", 0,      NoGate,         ClickItem,      _, _, "ZuvoH0103"},
 {"ZuvoD0406",   "&F 供应商供\\退统计表",           "ZuvoD04", 0,      NoGate,         ClickItem,      _, _, "ZuvoH0105"},
 {"ZuvoD0407",   "&G 供应商供\\退汇总表",           "ZuvoD04", 0,      NoGate,         ClickItem,      _, _, "ZuvoH0106"},
 {"ZuvoD05",     "&D 请购\\采购\\进货综合表",       "ZuvoD00", 400207, Gate,           Mdi,            _, _, "TWQCD"},

 {"ZuvoE00",     "销售管理(&E)",                    "",        0,      NoGate,         Submenu,        H, _, ""},
 {"ZuvoE01",     "报价单",                          "ZuvoE00", 5000,   Gate,           Placeholder,    H, D, ""},
 {"ZuvoE02",     "受订单",                          "ZuvoE00", 5001,   Gate,           Placeholder,    H, _, ""},
 {"ZuvoE03",     "出库单",                          "ZuvoE00", 5002,   Gate,           Placeholder,    H, _, ""},

 {"ZuvoF00",     "生产管理(&F)",                    "",        0,      NoGate,         Submenu,        H, _, ""},
 {"A1",          "&A 生产制造单查询",               "ZuvoF00", 9000,   Gate,           Mdi,            _, _, "TM_ZhiZDanView"},
 {"ZuvoF01",     "&B 生产制造单录入",               "ZuvoF00", 9000,   Gate,           Mdi,            _, _, "TM_ZhiZDan"},
 {"ZuvoF02",     "&C 周生产计划单",                 "ZuvoF00", 9001,   Gate,           Mdi,            _, _, "TM_ZhShChJH"},
 {"ZuvoF03",     "&D 生产日报单录入",               "ZuvoF00", 0,      NoGate,         Nothing,        H, _, ""},
 {"ZuvoF04",     "&E 生产日报明细表",               "ZuvoF00", 0,      NoGate,         Nothing,        H, _, ""},

 {"ZuvoG00",     "财务管理(&E)",                    "",        0,      NoGate,         Submenu,        H, _, ""},
 {"ZuvoG01",     "&A 进货对帐单",                   "ZuvoG00", 0,      NoGate,         Mdi,            _, _, "TCDZhD"},
 {"ZuvoG05",     "&E 成本计算录入单",               "ZuvoG00", 6004,   Gate,           Placeholder,    H, _, ""},
 {"ZuvoG06",     "&F 成本计算明细表",               "ZuvoG00", 6005,   Gate,           Placeholder,    H, _, ""},
 {"ZuvoG07",     "&G 成本计算统计表",               "ZuvoG00", 6006,   Gate,           Placeholder,    H, _, ""},

 {"ZuvoH00",     "报表中心(&F)",                    "",        0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoH0201",   "&A 采购计划单明细表",             "ZuvoH00", 7030,   Gate,           Mdi,            _, _, "Twms_xsd"},
 {"ZuvoH0202",   "&B 采购询价单明细表",             "ZuvoH00", 7031,   Gate,           Mdi,            _, _, "Twms_xsthd"},
 {"ZuvoH03",     "&B 采购订货单报表",               "ZuvoH00", 0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoH0301",   "&A 订货单明细表",                 "ZuvoH03", 7060,   Gate,           Mdi,            _, _, "Twms_lld"},
 {"ZuvoH030101", "&B 订货单统计表",                 "ZuvoH03", 7083,   Gate,           Mdi,            _, _, "TWDHTJ"},
 {"ZuvoH0405",   "&C 订货明细表(按供应商)",         "ZuvoH03", 7084,   Gate,           Mdi,            _, _, "TWDHMXGys"},
 {"ZuvoH030102", "&D 货品订货汇总表",               "ZuvoH03", 7034,   Gate,           Mdi,            _, _, "TWDHHZHP"},
 {"ZuvoH0406",   "&E 订货汇总表(按供应商)",         "ZuvoH03", 7085,   Gate,           Mdi,            _, _, "TWDHHZGys"},
 {"ZuvoH01",     "&C 采购收货单报表",               "ZuvoH00", 0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoH0101",   "&A 收货单明细表",                 "ZuvoH01", 7000,   Gate,           Mdi,            _, _, "Twms_jhd1"},
 {"ZuvoH0103",   "&B 收货单统计表",                 "ZuvoH01", 7002,   Gate,           Mdi,            _, _, "Twms_jhd"},
 {"ZuvoH0105",   "&C 供应商供货明细表",             "ZuvoH01", 7003,   Gate,           Mdi,            _, _, "Tw_jhd_thd_hzb"},
 {"ZuvoH0104",   "&D 货品收货汇总表",               "ZuvoH01", 7005,   Gate,           Mdi,            _, _, "Tw_jhd_thd_hpchz"},
 {"ZuvoH0106",   "&E 供应商供货汇总表",             "ZuvoH01", 7004,   Gate,           Mdi,            _, _, "Twgys_hzbiao"},
 {"ZuvoH14",     "&D 采购退货单报表",               "ZuvoH00", 0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoH0102",   "&A 退货单明细表",                 "ZuvoH14", 7001,   Gate,           Mdi,            _, _, "Twms_thd"},
 {"ZuvoH0302",   "&B 退货单统计表",                 "ZuvoH14", 7061,   Gate,           Mdi,            _, _, "Twms_tld"},
 {"ZuvoH0303",   "&C 退货明细表(按供应商)",         "ZuvoH14", 7062,   Gate,           Mdi,            _, _, "Twms_ltd"},
 {"ZuvoH0304",   "&D 货品退货汇总表",               "ZuvoH14", 7063,   Gate,           Mdi,            _, _, "Tw_lld_tld_hzb"},
 {"ZuvoH0305",   "&E 退货汇总表(按供应商)",         "ZuvoH14", 7064,   Gate,           Mdi,            _, _, "Twbm_hzb"},
 {"ZuvoH06",     "&E 借\\还登记报表",               "ZuvoH00", 0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoH0601",   "&A 借出单明细表",                 "ZuvoH06", 7100,   Gate,           Mdi,            _, _, "Twms_jiechu"},
 {"ZuvoH0602",   "&B 还入单明细表",                 "ZuvoH06", 7101,   Gate,           Mdi,            _, _, "Twms_hairu"},
 {"ZuvoH0603",   "借\\还单明细表",                  "ZuvoH06", 0,      NoGate,         Nothing,        H, D, ""},
 {"ZuvoH0604",   "&C 借出\\还入单汇总表",           "ZuvoH06", 7102,   Gate,           Mdi,            H, _, "Twhzb_churu"},
 {"ZuvoH07",     "&F 次品\\废品登记报表",           "ZuvoH00", 0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoH0701",   "&A 次品\\废品单明细表",           "ZuvoH07", 7150,   Gate,           Mdi,            _, _, "Twms_cfd"},
 {"ZuvoH0702",   "&B 次品\\废品单统计表",           "ZuvoH07", 7151,   Gate,           Mdi,            H, _, "Tw_cfd_hzb"},
 {"ZuvoH02",     "&B 货品销售报表",                 "ZuvoH00", 0,      NoGate,         Submenu,        H, _, ""},
 {"ZuvoH0203",   "&C 商品销售统计表",               "ZuvoH02", 7032,   Gate,           Mdi,            _, _, "Twms_xtd"},
 {"ZuvoH0204",   "&D 商品销售汇总表",               "ZuvoH02", 7033,   Gate,           Mdi,            _, _, "Tw_xsd_xsthd_hzb"},
 {"ZuvoH0205",   "&E 客户销售汇总表",               "ZuvoH02", 0,      NoGate,         Nothing,        _, _, ""},
 {"ZuvoH04",     "&D 产品入库报表",                 "ZuvoH00", 0,      NoGate,         Submenu,        H, _, ""},
 {"ZuvoH0401",   "&A 产品入库单明细表",             "ZuvoH04", 7080,   Gate,           Mdi,            _, _, "Twms_jcd"},
 {"ZuvoH0402",   "&B 产品入库统计表",               "ZuvoH04", 7081,   Gate,           Mdi,            _, _, "Tw_jcd_hzb"},
 {"ZuvoH0403",   "&C 产品入库汇总表",               "ZuvoH04", 7082,   Gate,           Mdi,            _, _, "Tw_jcd_hzb1"},
 {"ZuvoH0407",   "&D 部门入库汇总表",               "ZuvoH04", 7086,   Gate,           Mdi,            _, _, "Twchpru_hzb"},
 {"ZuvoH05",     "&E 委外加工报表",                 "ZuvoH00", 0,      NoGate,         Submenu,        H, _, ""},
 {"ZuvoH0501",   "&A 委外出库单明细表",             "ZuvoH05", 7050,   Gate,           Mdi,            _, _, "Twms_chuku"},
 {"ZuvoH0502",   "&B 委外入库单明细表",             "ZuvoH05", 7051,   Gate,           Mdi,            _, _, "Twms_ruku"},
 {"ZuvoH0503",   "&C 出库\\入库单统计表",           "ZuvoH05", 7052,   Gate,           Mdi,            _, _, "Tw_chuku_ruku_tjb"},
 {"ZuvoH13",     "&P 易耗品报表",                   "ZuvoH00", 0,      NoGate,         Submenu,        H, _, ""},
 {"ZuvoH1301",   "&A 易耗品请购单明细表",           "ZuvoH13", 802001, Gate,           Mdi,            _, _, "TwmsYHPSQ"},
 {"ZuvoH1302",   "&B 易耗品入库单明细表",           "ZuvoH13", 802101, Gate,           Mdi,            _, _, "TwmsYHPRuKu"},
 {"ZuvoH1303",   "&C 易耗品出库单明细表",           "ZuvoH13", 802201, Gate,           Mdi,            _, _, "TwmsYHPChuKu"},
 {"Hline03",     "-",                               "ZuvoH00", 0,      NoGate,         Separator,      _, D, ""},
 {"ZuvoH08",     "&G 货品现存量查询表",             "ZuvoH00", 7800,   Gate,           Mdi,            _, _, "Twkccx"},
 {"ZuvoH09",     "&H 货品现存量明细表",             "ZuvoH00", 7801,   Gate,           Mdi,            _, _, "Tw_kc_hzb"},
 {"ZuvoH10",     "&I 货品存量汇总表",               "ZuvoH00", 7802,   Gate,           Mdi,            _, _, "Twhz_kucun"},
 {"ZuvoH11",     "&J 货品月结报表",                 "ZuvoH00", 7803,   Gate,           Mdi,            _, _, "Tw_yjbb"},
 {"ZuvoH12",     "&K 货品存量报警表",               "ZuvoH00", 7804,   Gate,           Mdi,            _, _, "Twkcbj_kucunbaojing"},

 {"ZuvoI00",     "其它管理(&I)",                    "",        0,      NoGate,         Submenu,        H, _, ""},
 {"ZuvoI01",     "&A 来访登记",                     "ZuvoI00", 0,      NoGate,         Nothing,        H, _, ""},
 {"ZuvoI02",     "&B 总机转外线到分机",             "ZuvoI00", 8001,   Gate,           Mdi,            _, _, "Tw_qtg_wai"},
 {"ZuvoI03",     "&C 后勤管理",                     "ZuvoI00", 0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoI0301",   "&A 后勤货品资料",                 "ZuvoI03", 8008,   Gate,           Modal,          _, _, "TH_HPZL"},
 {"ZuvoI0302",   "&B 后勤单据录入",                 "ZuvoI03", 8002,   Gate,           Mdi,            _, _, "TH_dj_lr"},
 {"ZuvoI0303",   "&C 后勤单据明细表",               "ZuvoI03", 8003,   Gate,           Mdi,            _, _, "TH_view_hqlu"},
 {"ZuvoI0304",   "&D 后勤单据统计表",               "ZuvoI03", 8004,   Gate,           Placeholder,    H, _, ""},
 {"ZuvoI0305",   "&E 宿舍电水管理",                 "ZuvoI03", 8005,   Gate,           Mdi,            _, _, "TW_SShe_SDian"},
 {"ZuvoI0306",   "&F 厂房电水管理",                 "ZuvoI03", 8006,   Gate,           Mdi,            _, _, "TW_ChFDSh_GL"},
 {"ZuvoI0307",   "&G 宿舍电水管理报表",             "ZuvoI03", 8007,   Gate,           Mdi,            _, _, "TH_SShe_SuiDian_BB"},
 {"ZuvoI04",     "&D 来访登记管理",                 "ZuvoI00", 0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoI0401",   "&A 来访登记表管理",               "ZuvoI04", 8010,   Gate,           Mdi,            _, _, "TB_CHLGL"},
 {"ZuvoI0402",   "&B 来访登记明细报表",             "ZuvoI04", 8012,   Gate,           Mdi,            _, _, "TB_laiF"},
 {"ZuvoI0403",   "&C 车辆放行单录入",               "ZuvoI04", 8009,   Gate,           MdiOwnSize,     _, _, "TB_FXTiao"},
 {"ZuvoI0404",   "&D 车辆进出登记管理",             "ZuvoI04", 8011,   Gate,           Mdi,            _, _, "TB_CLJC"},
 {"ZuvoI0405",   "&E 车辆进出明细报表",             "ZuvoI04", 8013,   Gate,           Mdi,            _, _, "TB_CheLiang_View"},
 {"ZuvoI05",     "&E 工程相关管理",                 "ZuvoI00", 0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoI0501",   "&A 样板通知单",                   "ZuvoI05", 8015,   Gate,           Mdi,            _, _, "TE_YangBTong"},
 {"ZuvoI0502",   "&B 工程出板登记",                 "ZuvoI05", 8014,   Gate,           Mdi,            _, _, "TE_YBJCHDJ"},
 {"ZuvoI0503",   "&C 工程资料外发登记",             "ZuvoI05", 0,      NoGate,         Nothing,        H, _, ""},
 {"ZuvoI06",     "&F 厂车进出管理",                 "ZuvoI00", 8016,   Gate,           Mdi,            _, _, "TCCJC"},
 {"ZuvoI07",     "&G 用油管理",                     "ZuvoI00", 8017,   Gate,           Mdi,            _, _, "TFDDJ"},

 {"ZuvoJ20",     "关于系统(&H)",                    "",        0,      NoGate,         Submenu,        _, _, ""},
 {"ZuvoJ00",     "&A 版本信息",                     "ZuvoJ20", 0,      NoGate,         Modal,          _, _, "Tw_soft_i"},
 // The maintenance console runs any statement: the supervisor's only.
 {"ZuvoJ05",     "&E 功能测试",                     "ZuvoJ20", 0,      SupervisorOnly, ModalOwned,     H, _, "Tw_gn_test"},
};
// clang-format on

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

// Lists the kinds whose target is a form class name. computeUsable checks that name against the
// form registry, and isDisabled lets a setting enable these kinds only. A new window kind has to
// be added here as well as in run, or computeUsable would enable it without looking for its class.
bool opensWindow(TMenuOpens o)
{
    return o == Mdi || o == MdiOwnSize || o == Modal || o == ModalOwned;
}

QString iniFile()
{
    return Shell::ProgramDir() + QStringLiteral("ServerConfig.ini");
}

} // namespace

std::span<const TMenuItemDef> MainMenuTable()
{
    return Table;
}

// A linear search over the table with an exact, case-sensitive comparison. The result points into
// the static table, so it stays valid for the whole run; it is null for an unknown name, which
// callers have to test.
const TMenuItemDef *FindMenuItemDef(const QString &itemName)
{
    for (const TMenuItemDef &d : Table)
        if (itemName == QLatin1String(d.name))
            return &d;
    return nullptr;
}

// Pairs with DesktopProgramCommand: both treat a name other than Word or Excel as the calculator,
// so a new program in the table needs its own branch in each.
QString DesktopProgramMissingText(const QString &program)
{
    if (program == QLatin1String("Word"))
        return QStringLiteral("没找到Word程序，请确认已安装");
    if (program == QLatin1String("Excel"))
        return QStringLiteral("没找到Excel程序，请确认已安装");
    return QStringLiteral("没找到计算器程序，请确认已安装");
}

// Finds the command line for a program named in the table: first the entry of that name under
// Programs in the ini file, then the first candidate that is installed. An empty answer means
// nothing was found, and runDesktopProgram turns it into the message from
// DesktopProgramMissingText.
QString DesktopProgramCommand(const QString &program)
{
    const QString configured = TIniFile(iniFile()).ReadString(QStringLiteral("Programs"), program).trimmed();
    // A configured command is returned without a check that it exists; a wrong one shows up only
    // when runDesktopProgram cannot start it. An entry holding just spaces is trimmed to nothing
    // and falls through to the search.
    if (!configured.isEmpty())
        return configured;
    QStringList candidates;
    if (program == QLatin1String("Word"))
        candidates = {QStringLiteral("lowriter"), QStringLiteral("libreoffice --writer"),
                      QStringLiteral("soffice --writer"), QStringLiteral("abiword")};
    else if (program == QLatin1String("Excel"))
        candidates = {QStringLiteral("localc"), QStringLiteral("libreoffice --calc"), QStringLiteral("soffice --calc"),
                      QStringLiteral("gnumeric")};
    else
        candidates = {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("mate-calc"),
                      QStringLiteral("galculator"), QStringLiteral("qalculate-gtk"), QStringLiteral("xcalc")};
    // The order above is the order of preference, since the first hit wins. Only the first word is
    // looked up on the PATH: for "soffice --writer" the search is for soffice, and the whole line
    // is returned with its argument.
    for (const QString &c : candidates) {
        const QStringList parts = QProcess::splitCommand(c);
        if (!parts.isEmpty() && !QStandardPaths::findExecutable(parts.first()).isEmpty())
            return c;
    }
    return QString();
}

// ---------------------------------------------------------------- TMainMenu

TMainMenu::TMainMenu(TWFmmain *main) : QObject(main), m_main(main) {}

// Goes over the table twice: first to collect the hidden or disabled rows that the settings bring
// forward, then to create menus and actions in table order. The first pass must be finished before
// the second, because isHidden and, through UpdateAvailability, isDisabled read the collected set.
void TMainMenu::Build()
{
    QMenuBar *bar = m_main->MainMenuMain;
    // Top-level menus are inserted in front of this one. Each goes directly before the same
    // action, so they keep the table's order and Win0 stays behind them; without Win0 they are
    // appended to the bar.
    QAction *before = m_main->Win0 ? m_main->Win0->menuAction() : nullptr;
    m_shownBySetting.clear();
    // The settings are asked just for rows the table marks hidden or disabled, so a setting can
    // bring an item forward but cannot take an ordinary one away. UpdateAvailability alone does
    // not ask again; a changed setting takes effect only through this loop.
    for (const TMenuItemDef &def : Table)
        if ((def.hidden || def.disabled) && Settings::MenuShows(text(def.name)))
            m_shownBySetting.insert(text(def.name));
    for (const TMenuItemDef &def : Table) {
        const QString name = text(def.name);
        const QString parentName = text(def.parent);
        QMenu *parent = parentName.isEmpty() ? nullptr : m_menus.value(parentName);
        // A row whose parent was not built is left out. A skipped submenu is not entered in
        // m_menus, so its own children are left out too. An empty parent name passes this test, as
        // it marks a top-level menu.
        if (!parentName.isEmpty() && !parent)
            continue;   // (the table lists every submenu before its items)
        QAction *action = nullptr;
        if (def.opens == Submenu) {
            auto *menu = new QMenu(text(def.caption), m_main);
            menu->setObjectName(name);
            if (parent)
                parent->addMenu(menu);
            else if (before)
                bar->insertMenu(before, menu);
            else
                bar->addMenu(menu);
            // Has to be entered before the loop reaches the children, which find their parent in
            // m_menus by this name.
            m_menus.insert(name, menu);
            m_main->RegisterMenu(name, menu);
            action = menu->menuAction();
        } else if (def.opens == Separator) {
            // parent is used unchecked here and in the branch below, so only a submenu row may
            // leave its parent empty.
            action = parent->addSeparator();
        } else {
            action = new QAction(text(def.caption), m_main);
            parent->addAction(action);
            // The lambda keeps its own copy of the name, as the loop's variable is gone by the
            // time the user clicks. Click then looks the row up again by that name.
            connect(action, &QAction::triggered, this, [this, name] { Click(name); });
        }
        action->setObjectName(name);
        // Hiding concerns the display only. The action is still created and registered, and
        // computeUsable does not look at the hidden flag, so code can reach a hidden item by name:
        // ZuvoC10 is hidden, yet it counts as usable once TwdjYHPSQ is registered.
        action->setVisible(!isHidden(def));
        m_actions.insert(name, action);
        m_main->RegisterMenuItem(name, action);
    }
    UpdateAvailability();
}

bool TMainMenu::isHidden(const TMenuItemDef &def) const
{
    return def.hidden && !m_shownBySetting.contains(text(def.name));
}

// Two cases with the name in the set: ZuvoA03 is an Mdi row, so its disabled flag is lifted;
// ZuvoA06 opens Nothing, so it is shown but stays disabled. Lifting the flag does not enable an
// item by itself, because computeUsable still asks for the form class.
bool TMainMenu::isDisabled(const TMenuItemDef &def) const
{
    // An item the installation shows on purpose opens its window (the rights
    // gate still decides); one without a window to open (a placeholder marked
    // disabled, such as 采购管理 → 询价单) stays disabled.
    if (def.disabled && m_shownBySetting.contains(text(def.name)) && opensWindow(def.opens))
        return false;
    return def.disabled;
}

// Answers whether a click on the row could lead to anything, leaving the user's rights aside.
// Those are checked at the click by passGate, so an item stays enabled for a user who will then be
// refused.
bool TMainMenu::computeUsable(const TMenuItemDef &def, int depth) const
{
    if (isDisabled(def))
        return false;
    if (opensWindow(def.opens))
        return FormClassRegistered(text(def.target));
    if (def.opens == ClickItem) {
        const TMenuItemDef *target = FindMenuItemDef(text(def.target));
        // A ClickItem is as usable as the row it names: ZuvoD0403 follows ZuvoH0101 and so depends
        // on Twms_jhd1 being registered. Each hop adds one to depth, and at 8 the answer is false,
        // so rows that name each other in a circle cannot recurse for ever. A target missing from
        // the table gives false too.
        return target && depth < 8 && computeUsable(*target, depth + 1);
    }
    // An item with nothing behind it is shown disabled, never silent.
    return def.opens != Separator && def.opens != Nothing;
}

// Works out each row again and passes the result to m_usable, the menu actions and the toolbar
// buttons. It has to run after the forms are registered; a class registered later leaves its item
// disabled until the next call.
void TMainMenu::UpdateAvailability()
{
    for (const TMenuItemDef &def : Table) {
        const QString name = text(def.name);
        const bool usable = computeUsable(def);
        m_usable.insert(name, usable);
        if (QAction *a = m_actions.value(name); a && def.opens != Separator)
            a->setEnabled(usable);
    }
    if (m_main->ToolBarMain) {
        const auto buttons = m_main->ToolBarMain->findChildren<QToolButton *>();
        for (QToolButton *b : buttons) {
            // Buttons are tied to table rows by their menuItem property. Tool buttons without one,
            // such as the toolbar's own overflow button, are skipped and keep their state.
            const QString item = b->property("menuItem").toString();
            if (!item.isEmpty())
                b->setEnabled(IsUsable(item));
        }
    }
}

// The common way in for menu actions, ClickItem rows and ClickMenuItem. The answer tells whether
// the item is known and usable, not whether a window opened: a refused right or a reported error
// still gives true. The gate is not checked here but in run, after the usability test.
bool TMainMenu::Click(const QString &itemName)
{
    const TMenuItemDef *def = FindMenuItemDef(itemName);
    if (!def || !IsUsable(itemName))
        return false;
    // An error while a window is built reaches the application's error box; the
    // opening routines have released the hint, the hourglass and the redraw lock.
    Answer::TClickScope once;
    try {
        // A window whose reads cannot reach the database does not open, and
        // the user reads why, once (the database waited for once).
        std::optional<TADOConnection::TActionScope> oneWait;
        // fm_data may be null, hence the optional. This scope is declared inside the try, so it
        // has ended by the time a handler below shows its box; the click scope outside the try is
        // still alive then.
        if (fm_data)
            oneWait.emplace(fm_data->ADOMain);
        // Taken before run, so that new windows can be told from those already open. With no MDI
        // area the list is empty and the clean-up below is passed over.
        const QList<QMdiSubWindow *> before = m_main->MdiArea ? m_main->MdiArea->subWindowList() : QList<QMdiSubWindow *>();
        run(*def);
        // Only sub-windows missing from the earlier list are deleted; one that was already open
        // stays, even if this click was for it. The loop runs over a returned copy of the list, so
        // deleting a window does not disturb the iteration.
        if (Answer::TClickScope::SaidUnreached() && m_main->MdiArea) {
            for (QMdiSubWindow *s : m_main->MdiArea->subWindowList())
                if (!before.contains(s))
                    delete s;   // half read: not left open
        }
    } catch (const TFormError &e) {
        // Handlers are tried in order, so the two special types have to stand before
        // std::exception. A TFormError's own message is the text of the box.
        Shell::Message(m_main, e.Message(), QApplication::applicationDisplayName(), QMessageBox::Critical);
    } catch (const TDbError &e) {
        // The database's own text goes under the details, never in the box itself.
        Answer::SayFailure(m_main, e, QStringLiteral("读取数据没有成功，窗口没有打开。"),
                           QApplication::applicationDisplayName(), QMessageBox::Critical);
    } catch (const std::exception &e) {
        // Other standard exceptions get the same sentence as a database failure, with what() read
        // as UTF-8 and put under the details. Something thrown that does not derive from
        // std::exception is not caught here and leaves Click.
        Shell::MessageWithDetails(m_main, QStringLiteral("读取数据没有成功，窗口没有打开。"),
                                  QApplication::applicationDisplayName(), QMessageBox::Critical,
                                  QString::fromUtf8(e.what()));
    }
    return true;
}

bool TMainMenu::passGate(const TMenuItemDef &def)
{
    switch (def.gate) {
    case TMenuGate::None:
        return true;
    case TMenuGate::ViewRight:
        return GateViewRight(def.funcId);
    case TMenuGate::Supervisor:
        if (IsSupervisor())
            return true;
        // The refusal is stored in NoRightMessage() first and shown from there, so the box and a
        // later reader of that text agree.
        NoRightMessage() = NoViewRightText;
        Shell::Message(m_main, NoRightMessage(), NoViewRightCaption, QMessageBox::Critical);
        return false;
    }
    // Reached only by a gate value outside the cases above; such a row is refused rather than let
    // through.
    return false;
}

// Carries out one row. Form and placeholder kinds pass the gate first; the other kinds do not call
// passGate, so a gate set on such a row would have no effect. Errors are not handled here: they go
// up to Click, which shows them.
void TMainMenu::run(const TMenuItemDef &def)
{
    const QString target = text(def.target);
    switch (def.opens) {
    case Submenu:
    case Separator:
    case Nothing:
        return;
    case Mdi:
        if (passGate(def))
            OpenForm(target, TFormKind::MdiMax);
        return;
    case MdiOwnSize:
        if (passGate(def))
            OpenForm(target, TFormKind::MdiOwnSize);
        return;
    case Modal:
        if (passGate(def))
            ShowModalForm(target);
        return;
    case ModalOwned:
        if (passGate(def))
            ShowOwnedModalForm(target);
        return;
    case Placeholder:
        // A placeholder still asks for its right, so only a user who passes the gate reads the
        // in-development text.
        if (passGate(def))
            Shell::Message(m_main, InDevelopmentText, NoViewRightCaption, QMessageBox::Critical);
        return;
    case ClickItem:
        // Goes through the whole of Click again with the target's own row, so the target's gate
        // decides: ZuvoD0405 has no gate, but leads to ZuvoH0103, which asks for 7002 and opens
        // Twms_jhd. The inner call reports its own errors, and its answer is dropped.
        Click(target);
        return;
    case DesktopProgram:
        runDesktopProgram(target);
        return;
    case Compact:
        m_main->ZuvoA16Click();
        return;
    case Exit:
        m_main->ZuvoA15Click();
        return;
    }
}

void TMainMenu::runDesktopProgram(const QString &program)
{
    // Splits the line into program and arguments: "libreoffice --writer" becomes libreoffice with
    // the one argument --writer. An empty command gives an empty list, and the test for that must
    // come first, because first() needs at least one element.
    const QStringList parts = QProcess::splitCommand(DesktopProgramCommand(program));
    // The program is started detached, so it can go on running when this one ends. A false result
    // covers both no command found and a command that would not start; the user gets the same
    // message for either.
    const bool started = !parts.isEmpty() && QProcess::startDetached(parts.first(), parts.mid(1));
    if (!started)
        Shell::Message(m_main, DesktopProgramMissingText(program), QStringLiteral("提示"), QMessageBox::NoIcon,
                       QMessageBox::Ok);
}

// ---------------------------------------------------------------- program-wide

void RegisterAllForms()
{
    static bool done = false;
    if (done)
        return;
    // Set before the registrations, so a call made from inside one of them, or a later call,
    // returns at once and no class is registered twice from here.
    done = true;
    RegisterSystemForms();
    RegisterMasterdataForms();
    RegisterPurchasingForms();
    RegisterStockForms();
    RegisterReportsForms();
    RegisterProductionForms();
    RegisterFacilitiesForms();
    // The material-control window: an empty window with a caption and no controls.
    RegisterFormClass(QStringLiteral("Twdj_llkz"), TFormKind::Modal, [](QWidget *parent) -> QWidget * {
        // Runs when the window is created, not at registration. The registered name has to match
        // the target of ZuvoC0903; otherwise computeUsable finds no class and the item stays
        // disabled. The dialog becomes a child of the parent passed in.
        auto *w = new QDialog(parent);
        w->setObjectName(QStringLiteral("Twdj_llkz"));
        w->setWindowTitle(QStringLiteral("领料控制"));
        return w;
    });
}

// Lets other code trigger a menu item by name, with the same gate and error boxes as a click by
// the user. False means that there is no main window or menu yet, or that the name is unknown or
// not usable.
bool ClickMenuItem(const QString &itemName)
{
    return WFmmain && WFmmain->Menu && WFmmain->Menu->Click(itemName);
}

// Asks the question Click asks before it runs an item, without running it. The gate is not tried
// here, so a usable item may still be refused at the click.
bool MenuItemUsable(const QString &itemName)
{
    return WFmmain && WFmmain->Menu && WFmmain->Menu->IsUsable(itemName);
}
