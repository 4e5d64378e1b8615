#pragma once
// The master rows and purchase documents the find and transfer tests read.

#include "testsupport.h"

#include <QStringList>

namespace PurchaseSeed {

inline void Masters(TTestProgram &p)
{
    p.Seed({
        QStringLiteral("insert into wwl_yuangong(ygid,name) values(1,'张三'),(2,'李四')"),
        QStringLiteral("insert into wwl_gys_main(bm,mc) values('GG1','宏达五金'),('GG2','O''Brien 50%五金')"),
        QStringLiteral("insert into wwl_main(bm,mcxh,gg,dw) values('HP1','螺丝','M3','个'),('HP2','螺母','M4','只'),"
                       "('HP3','垫片','6mm','片')"),
        QStringLiteral("insert into wabibiehehuilv(bbid,bbcnname,bbru) values(1,'人民币',1),(2,'美元',7.1)"),
        QStringLiteral("insert into waShuiBie(sbid,sbmc,sblv) values(2,'增值税',17)"),
        QStringLiteral("insert into wahuokuanfk(fkid,fkbz) values(3,'月结30天')"),
        QStringLiteral("insert into wasonghuo(shid,shbz) values(4,'送货上门')"),
    });
}

// Purchase orders as transfer sources into receipts:
//   DH2405001 audited, open: lines 1 (10, 3 received), 2 (4, nothing recorded),
//             3 (10, 2.5 received), 4 (complete)
//   DH2405002 unaudited; DH2405003 void; DH2405004 complete (Falt 'T');
//   DH2405005 audited, open, every line complete;
//   DH2405006 audited, open, supplier GG2, dated the last minute of 2024-05-31.
inline void Orders(TTestProgram &p)
{
    p.Seed({
        QStringLiteral(
            "insert into wwl_lld_top(jhbh,rq,gy_bh,ygid,bbid,sbid,fkid,shid,DinJin,zt,zf,Falt,Falt2) values"
            "('DH2405001','2024-05-10 08:30:00','GG1',1,1,2,3,4,100.5,'Y','N','F','F'),"
            "('DH2405002','2024-05-11 09:00:00','GG1',1,1,2,3,4,0,'N','N','F','F'),"
            "('DH2405003','2024-05-12 09:00:00','GG1',1,1,2,3,4,0,'Y','Y','F','F'),"
            "('DH2405004','2024-05-13 09:00:00','GG1',1,1,2,3,4,0,'Y','N','T','F'),"
            "('DH2405005','2024-05-14 09:00:00','GG1',2,1,2,3,4,0,'Y','N','F','F'),"
            "('DH2405006','2024-05-31 23:59:00','GG2',2,2,NULL,NULL,NULL,NULL,'Y','N','F','F')"),
        QStringLiteral(
            "insert into wwl_lld_main(jhbh,DNo,bm,shl,zk,jj,jj2,jj3,JHSHL,LLFalt) values"
            "('DH2405001','1','HP1',10,5,1.25,1.5,1.75,3,'0'),"
            "('DH2405001','2','HP2',4,0,2,2.2,2.4,NULL,'0'),"
            "('DH2405001','3','HP3',10,0,3,3,3,2.5,'0'),"
            "('DH2405001','4','HP1',8,0,1,1,1,8,'1'),"
            "('DH2405002','1','HP1',5,0,1,1,1,0,'0'),"
            "('DH2405003','1','HP1',5,0,1,1,1,0,'0'),"
            "('DH2405004','1','HP1',5,0,1,1,1,0,'0'),"
            "('DH2405005','1','HP1',5,0,1,1,1,5,'1'),"
            "('DH2405006','1','HP2',6,0,2,2,2,0,'0')"),
    });
}

// Receipts (find dialog, and sources of returns):
//   SH2405001 audited;  SH2405002 unaudited;  SH2405003 audited and void;
//   SH2405004 void;     SH2405005 audited and complete (Falt 'T').
// Their yqdh hold a quote, a percent sign and an underscore.
inline void Receipts(TTestProgram &p)
{
    p.Seed({
        QStringLiteral(
            "insert into wwl_jhd_top(jhbh,rq,yqdh,gy_bh,ygid,zt,zf,Falt) values"
            "('SH2405001','2024-05-01 10:00:00','O''Neil-7','GG1',1,'Y','N','F'),"
            "('SH2405002','2024-05-15 10:00:00','50%off','GG1',2,'N','N','F'),"
            "('SH2405003','2024-05-20 10:00:00','50Xoff','GG2',1,'Y','Y','F'),"
            "('SH2405004','2024-05-31 23:30:00','a_b','GG2',1,'N','Y','F'),"
            "('SH2405005','2024-06-01 00:00:00','axb','GG1',2,'Y','N','T')"),
        QStringLiteral("insert into wwl_jhd_main(jhbh,DNo,bm,shl,zk,jj,jj2,jj3,JHSHL,LLFalt) values"
                       "('SH2405001','1','HP1',6,0,1,1,1,1,'0')"),
    });
}

// Plans and inquiries as sources of orders: complete toward inquiries (Falt,
// LLFalt) but open toward orders (Falt2, LLFalt2), and the other way round.
inline void PlansAndInquiries(TTestProgram &p)
{
    p.Seed({
        QStringLiteral("insert into wwl_xsd_top(jhbh,rq,gy_bh,ygid,bbid,zt,zf,Falt,Falt2) values"
                       "('JH2405001','2024-05-02','GG1',1,1,'Y','N','T','F'),"
                       "('JH2405002','2024-05-03','GG1',1,1,'Y','N','F','T')"),
        QStringLiteral("insert into wwl_xsd_main(jhbh,DNo,bm,shl,JHSHL,LLFalt,LLFalt2) values"
                       "('JH2405001','1','HP1',20,5,'1','0'),('JH2405001','2','HP2',3,0,'0','1'),"
                       "('JH2405002','1','HP1',20,0,'0','0')"),
        QStringLiteral("insert into wwl_xsthd_top(jhbh,rq,gy_bh,ygid,bbid,zt,zf,Falt,Falt2) values"
                       "('XJ2405001','2024-05-04','GG2',2,2,'Y','N','T','F')"),
        QStringLiteral("insert into wwl_xsthd_main(jhbh,DNo,bm,shl,JHSHL,LLFalt,LLFalt2) values"
                       "('XJ2405001','1','HP3',12,NULL,'1','0')"),
    });
}

} // namespace PurchaseSeed
