REM 断線チェック（すき間に印の円）
REM #jww
REM #cd
REM #h1
REM #hc 閉じているか調べる図形を範囲選択
REM #e
@echo off
hatch.exe /e
