REM 前回の設定でもう一度（領域を指示）
REM #jww
REM #cd
REM #h1
REM #hc ハッチングする図形を範囲選択
REM #2 ハッチの基点を指示（模様はこの点から並べます）
REM #3 ハッチングする領域の内側を指示（続けて何か所でも）
REM #99#
REM #c 変える所だけを入力 空欄なら前回の設定のまま
REM #e
@echo off
rem 前回の設定（hatchlog.txt）から始め、入力した語で変える
hatch.exe /i %*
