REM 線ハッチ 1本線（閉じた図形すべて）
REM #jww
REM #cd
REM #h1
REM #hc ハッチングする図形を範囲選択（閉じた所すべてにハッチ）
REM #2 ハッチの基点を指示（模様はこの点から並べます）
REM #c 角度とピッチを入力 既定 a45 p100 空欄なら既定値
REM #e
@echo off
hatch.exe /s1 /a45 /p100 %*
