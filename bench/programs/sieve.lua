local limit = 200000
local flags = {}
local i = 0
while i < limit do
    flags[i] = true
    i = i + 1
end
local count = 0
i = 2
while i < limit do
    if flags[i] then
        count = count + 1
        local j = i * i
        while j < limit do
            flags[j] = false
            j = j + i
        end
    end
    i = i + 1
end
print(count)
