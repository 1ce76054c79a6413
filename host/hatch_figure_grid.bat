REM 図形ハッチ 格子に配置（領域を指示）
REM #jww
REM #cd
REM #h1
REM #hc ハッチングする図形を範囲選択
REM #2 ハッチの基点を指示（図形はこの点から並べます）
REM #3 ハッチングする領域の内側を指示（続けて何か所でも）
REM #99#
REM #c 横の間隔と縦の間隔と倍率と角度を入力 既定 w500 p500 g1 a0 空欄なら既定値
REM #e
@echo off
rem 図形ファイル（.jwk）を選ばせ、拡張子を除いた名前を /f に渡す
set FIG=
Selvane.exe -type=図形 -ext=jwk -noext=1 -full=0 -restore=hatchfigure > hatchfig.txt
if errorlevel 1 goto cancelled
for /f "usebackq delims=" %%a in ("hatchfig.txt") do set FIG=%%a
del hatchfig.txt
if "%FIG%"=="" goto cancelled
hatch.exe /s6 /a0 /g1 /w500 /p500 %* "/f%FIG%"
goto :eof
:cancelled
if exist hatchfig.txt del hatchfig.txt
echo h#図形ファイルが選ばれていません>jwc_temp.txt
